#pragma once
// TfrmSettings: the "Preferences" dialog, nine tabs over a Preferences value (player/frame/
// preferences.h): "General", "Silence Detector", "Encoder", "System" (settings_dialog.cpp),
// "Recodring", "Winamp Plugins", "Playback", "Program", "View" (settings_dialog_pages.cpp).
// It shows the values it is given and, on "ОК", hands back what the controls hold; storing and
// applying them is TSettingsWiring's. Its texts come from "Settings.Captions" when it is shown.
// UI thread.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "player/frame/preferences.h"

class EncoderPresetEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

// What the dialog lists besides the values.
struct SettingsDialogSources {
  QStringList outputDevices;     // device 0 "No sound" first
  QStringList recordingDevices;  // by number
  std::function<QStringList(int recordingDevice)> inputsOf;  // the inputs of a recording device
  // The MIC group: the main device's mixer.
  QString micDevice;        // its product name
  QString micType;          // the first destination of the speaker type
  QStringList micControls;  // that destination's controls
  QString presetFile;       // "Presets/Encoder.prs"
  QString databaseFolder;   // where "..." of "Музыкальная база:" starts
  QStringList closeChoices{QStringLiteral("Свернуть"), QStringLiteral("Закрыть")};  // "Settings.Other" cl0, cl1
  QStringList volumeChoices{QStringLiteral("Линейная"), QStringLiteral("Логарифмическая")};  // vl0, vl1
  std::function<void()> help;  // "?"
  QString webSite;             // the link label beside "?" (none when empty)
};

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  TfrmSettings(const Preferences& values, const SettingsDialogSources& sources, QWidget* parent = nullptr);
  ~TfrmSettings() override;

  // The controls' values (after "ОК", what to store).
  Preferences Values() const;
  // A device box, the recording device, tempo effects or Winamp plug-ins changed.
  bool RestartNeeded() const { return PreferencesNeedRestart(start_, Values()); }
  // The preset file could be read: "ОК" may rewrite it.
  bool EncoderPresetsRead() const;
  EncoderPresetEditor& Encoder() { return *encoder_; }
  QTabWidget* Tabs() const { return tabs_; }

  // The encoder page's fields into its preset editor (done by "ОК").
  void FieldsToEncoder();
  void accept() override;

 private:
  QWidget* BuildGeneral();
  QWidget* BuildSilence();
  QWidget* BuildEncoder();
  QWidget* BuildSystem();
  QWidget* BuildRecording();
  QWidget* BuildWinamp();
  QWidget* BuildPlayback();
  QWidget* BuildProgram();
  QWidget* BuildView();
  void ShowValues(const Preferences& v);
  void FillInputs(int recordingDevice);
  void EncoderToFields();
  void UpdateEnabled();

  Preferences start_;
  SettingsDialogSources sources_;
  std::unique_ptr<EncoderPresetEditor> encoder_;
  QTabWidget* tabs_ = nullptr;
  // General
  QLineEdit* idA_ = nullptr;
  QLineEdit* idJ_ = nullptr;
  QToolButton* colourA_ = nullptr;
  QToolButton* colourJ_ = nullptr;
  QSlider* ampA_ = nullptr;
  QSlider* ampJ_ = nullptr;
  QLineEdit* defBase_ = nullptr;
  QCheckBox* report_ = nullptr;
  QCheckBox* allowSort_ = nullptr;
  QButtonGroup* volumeCurve_ = nullptr;
  QGroupBox* volumeGroup_ = nullptr;
  // Silence Detector
  QCheckBox* quietOn_ = nullptr;
  QSlider* interval_ = nullptr;
  QLabel* intervalLabel_ = nullptr;
  QButtonGroup* quietAction_ = nullptr;
  QLineEdit* quietList_ = nullptr;
  QPushButton* quietBrowse_ = nullptr;
  // Encoder
  QLineEdit* outDir_ = nullptr;
  QComboBox* codecs_ = nullptr;
  QLineEdit* presetName_ = nullptr;
  QLineEdit* presetCommand_ = nullptr;
  QLineEdit* presetExt_ = nullptr;
  QCheckBox* showParam_ = nullptr;
  // System
  QSlider* buffer_ = nullptr;
  QLabel* bufferLabel_ = nullptr;
  QCheckBox* fxTempo_ = nullptr;
  QSpinBox* muteLevel_ = nullptr;
  // Recording
  QGroupBox* lineInGroup_ = nullptr;
  QComboBox* recDev_ = nullptr;
  QComboBox* recSrc_ = nullptr;
  QCheckBox* noLineFx_ = nullptr;
  QComboBox* micControl_ = nullptr;
  // Winamp Plugins
  QCheckBox* winamp_ = nullptr;
  // Playback
  QCheckBox* cutSilence_ = nullptr;
  QComboBox* mainDev_ = nullptr;
  QComboBox* mainSpeakers_ = nullptr;
  QCheckBox* stereoSplit_ = nullptr;
  QComboBox* secondDev_ = nullptr;
  QComboBox* secondSpeakers_ = nullptr;
  // Program
  QCheckBox* autostart_ = nullptr;
  QCheckBox* noCopy_ = nullptr;
  QCheckBox* shellExt_ = nullptr;
  QCheckBox* startPlaylist_ = nullptr;
  QCheckBox* resume_ = nullptr;
  QButtonGroup* priority_ = nullptr;
  QButtonGroup* close_ = nullptr;
  QGroupBox* closeGroup_ = nullptr;
  // View
  QToolButton* playlistBack_ = nullptr;
  QToolButton* playlistText_ = nullptr;
  QCheckBox* trackPos_ = nullptr;
  QCheckBox* ctrVolume_ = nullptr;
  QCheckBox* btnBreak_ = nullptr;
  QCheckBox* btnShuffle_ = nullptr;
  QCheckBox* btnRepeat_ = nullptr;
};

// The colour box: shows its colour; a click opens the colour dialog with it.
QToolButton* MakeColourBox(QWidget* parent, const char* name);
void SetColourBox(QToolButton* box, int windowsColour);
int ColourOfBox(const QToolButton* box);
