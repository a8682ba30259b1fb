#pragma once
// TStreamDialog "Трансляция и запись": the streams to Icecast servers ("Поток 1".."Поток 4"), the
// air-check recording and the now-playing file and command, as pages of one dialog. It only
// shows and edits an AirOutputSettings; saving and applying are the caller's (TAirWiring).
// UI thread only.
#include <QDialog>
#include <array>

#include "player/playback/air_settings.h"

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
