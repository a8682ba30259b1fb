#pragma once
// TStreamDialog "Трансляция и запись": the streams to Icecast servers ("Поток 1".."Поток 4"), the
// air-check recording and the now-playing file and command, as pages of one dialog. It only
// shows and edits an AirOutputSettings; saving and applying are the caller's (TAirWiring).
// UI thread only.
#include <QDialog>
#include <array>

#include "player/playback/air_settings.h"

namespace language {
class LanguageFile;
}

// The dialog's units and channel names: the language section "Stream.Other" ("kbps", "hz",
// "days", "ch0" stereo, "ch1" mono), each missing key keeping its built-in word. A unit follows
// its number after a space.
struct StreamDialogWords {
  QString kbps = QStringLiteral("кбит/с");
  QString hz = QStringLiteral("Гц");
  QString days = QStringLiteral("дн.");
  QString stereo = QStringLiteral("Стерео");
  QString mono = QStringLiteral("Моно");
  static StreamDialogWords Read(const language::LanguageFile& file);
};

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

class TStreamDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TStreamDialog(QWidget* parent = nullptr);

  void SetSettings(const AirOutputSettings& settings);
  AirOutputSettings Settings() const;
  void SetWords(const StreamDialogWords& words);
  QTabWidget* Pages() const { return pages_; }

 private:
  struct StreamPage {
    QCheckBox* on = nullptr;
    QLineEdit* host = nullptr;
    QSpinBox* port = nullptr;
    QLineEdit* mount = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* format = nullptr;
    QSpinBox* bitrate = nullptr;
    QComboBox* sampleRate = nullptr;
    QComboBox* channels = nullptr;
    QLineEdit* name = nullptr;
  };
  QWidget* BuildStreamPage(int index);
  QWidget* BuildRecordPage();
  QWidget* BuildNowPlayingPage();

  QTabWidget* pages_ = nullptr;
  std::array<StreamPage, kMaxAirStreams> streams_{};
  QCheckBox* recordOn_ = nullptr;
  QLineEdit* recordFolder_ = nullptr;
  QComboBox* recordFormat_ = nullptr;
  QSpinBox* recordBitrate_ = nullptr;
  QSpinBox* recordDays_ = nullptr;
  QCheckBox* nowPlayingOn_ = nullptr;
  QLineEdit* nowPlayingCommand_ = nullptr;
};
