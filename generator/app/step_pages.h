#pragma once
// The tabs of Weaver's window: "Шаг 1" to "Шаг 6" and "Параметры". Each page builds its controls
// under the names the language files use, hands every operator action to the TemplateForm and
// shows the form's state again in Sync. The rules themselves are the form's. UI thread.
#include <QWidget>

#include "generator/template_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

// The file dialogs and the desktop's document opener, replaced by tests.
class WeaverDialogs {
 public:
  virtual ~WeaverDialogs() = default;
  // The open dialog of the browse buttons (default extension "m3u", filter "M3U Playlist|*.m3u").
  virtual QString ChooseList(QWidget* parent);
  // The same with several files selectable (Button6).
  virtual QStringList ChooseLists(QWidget* parent);
  // The save dialog of "Сохранить в файл" (same filter and default extension).
  virtual QString ChooseSaveTarget(QWidget* parent);
  // "Показать отчет": the program registered for the file's type.
  virtual void OpenDocument(const QString& path);
};

class TTemplatePage : public QWidget {
  Q_OBJECT
 public:
  TTemplatePage(TemplateForm& form, QWidget* parent) : QWidget(parent), form_(form) {}
  // Shows the form's values and enabled states without running any rule.
  virtual void Sync() = 0;

 signals:
  // The operator changed the template (the window then syncs every page and the labels).
  void changed();

 protected:
  TemplateForm& form_;
};

// "Шаг 1": number of tracks or minutes, the start hour.
class TStep1Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep1Page(TemplateForm& form, QWidget* parent);
  void Sync() override;

 private:
  QRadioButton* cbTrack_;
  QRadioButton* cbTime_;
  QSpinBox* edit7_;
  QSpinBox* edit8_;
  QLabel* minutesLabel_;
  QCheckBox* checkBox1_;
  QSpinBox* edit9_;
  QLabel* hourLabel_;
};

// "Шаг 2": random or from the comment list, the no-repeat rules.
class TStep2Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep2Page(TemplateForm& form, QWidget* parent);
  void Sync() override;

 private:
  QRadioButton* cbRand_;
  QRadioButton* cbFromList_;
  QCheckBox* checkBox2_;
  QCheckBox* checkBox3_;
  QLabel* commentLabel_;
  QLineEdit* edComment_;
};

// "Шаг 3" (rotation) and "Шаг 4" (jingles): an item every N tracks from a list.
class TStep3Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep3Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent);
  void Sync() override;

 private:
  QCheckBox* cbRotation_;
  QRadioButton* cbRandR_;
  QRadioButton* cbListR_;
  QLabel* everyLabel_;
  QSpinBox* edit2_;
  QLabel* listLabel_;
  QLineEdit* edit3_;
  QPushButton* button3_;
};

class TStep4Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep4Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent);
  void Sync() override;

 private:
  QCheckBox* cbJingl_;
  QLabel* everyLabel_;
  QSpinBox* edit4_;
  QLabel* listLabel_;
  QLineEdit* edit5_;
  QPushButton* button4_;
};

// "Шаг 5" (hourly time signals) and "Шаг 6" (advertisement blocks), time mode only.
class TStep5Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep5Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent);
  void Sync() override;

 private:
  QCheckBox* cbClock_;
  QLabel* listLabel_;
  QLineEdit* edit6_;
  QPushButton* button5_;
};

class TStep6Page : public TTemplatePage {
  Q_OBJECT
 public:
  TStep6Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent);
  void Sync() override;

 private:
  QCheckBox* cbAds_;
  QPushButton* button6_;
  QPlainTextEdit* memo1_;
};

// "Параметры": the five sliders of "Weaver.ini" with their number labels.
class TOptionsPage : public TTemplatePage {
  Q_OBJECT
 public:
  TOptionsPage(TemplateForm& form, QWidget* parent);
  void Sync() override;

 private:
  QSlider* trackBar1_;
  QSlider* trackBar2_;
  QSlider* trackBar3_;
  QSlider* trackBar4_;
  QSlider* trackBar5_;
  QLabel* label17_;
  QLabel* label20_;
  QLabel* label24_;
  QLabel* label30_;
};

// Helpers shared by the pages.
namespace weaver_ui {
QSpinBox* SpinBox(QWidget* parent, const char* name, int minimum, int maximum);
QLabel* Label(QWidget* parent, const char* name, const QString& text);
// Sets an edit's text only when it differs (so the cursor of an edit being typed in stays).
void SetText(QLineEdit* edit, const QString& text);
void SetValue(QSpinBox* box, int value);
void SetChecked(QCheckBox* box, bool checked);
// A browse button "..." whose tag names the edit it fills ("Edit" + tag): the open dialog's
// choice goes into `edit`.
QPushButton* BrowseButton(QWidget* parent, const char* name, int tag, QLineEdit* edit, WeaverDialogs& dialogs);
}  // namespace weaver_ui
