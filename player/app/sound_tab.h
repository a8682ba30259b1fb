#pragma once
// TSoundTab: the " Sound " tab of the main window: the twelve equalizer band sliders with their
// value and frequency labels, the equalizer switch, "Auto", the preset box with save, delete and
// "Reset", the master gain and Mute (created by the main window, placed here), pan, tempo, sample
// rate and pitch with their right-click reset, the "Silence:" and "AutoAmp:" read-outs and
// "Add effect...". Every rule lives in SoundControls; this widget only shows and forwards.
// UI thread only.
#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class SoundControls;
class TAudioEngine;
class TLevelMetersView;
class TTBar;

class TSoundTab : public QWidget {
  Q_OBJECT
 public:
  // `gain`, `gainLabel` and `mute` are the main window's (it keeps their rules); `silence` is the
  // "Silence:" read-out. `fxTempo`: tempo, rate and pitch are enabled (system.ini FXTempo).
  TSoundTab(SoundControls& controls, QSlider* gain, QLabel* gainLabel, QPushButton* mute, QLabel* silence,
            bool fxTempo, QWidget* parent = nullptr);

  // Shows the controls' current state (after a profile load): switch, "Auto", sliders, box.
  void ShowSettings();
  // The preset list (when the tab is shown and after each save and delete).
  void FillPresets();
  // After a track started on deck A: the sample-rate slider spans 0.5..1.5 x its rate.
  void AdjustRateRange(TAudioEngine& current, int sampleRate);
  // The "AutoAmp:" read-out (the main timer's tick).
  void UpdateAutoAmp();
  // The "Silence:" read-out is shown only while silence is cut.
  void SetSilenceShown(bool shown);

  QSlider* BandSlider(int band) const { return bands_[size_t(band)]; }
  QComboBox* PresetBox() const { return presetBox_; }
  QToolButton* EqualizerSwitch() const { return eqSwitch_; }
  TTBar* PanSlider() const { return pan_; }
  TTBar* TempoSlider() const { return tempo_; }
  TTBar* SampleSlider() const { return sample_; }
  TTBar* PitchSlider() const { return pitch_; }
  TLevelMetersView* Meters() const { return meters_; }
  // "MIC": makes the microphone line of the main card's mixer audible while down; disabled with
  // a hint when the card has no such line.
  QToolButton* MicButton() const { return mic_; }
  void CheckMicrophoneLine();

 signals:
  void AddEffectClicked();

 private:
  void BandMoved(int band, int position);
  void ShowBand(int band);
  void SwitchClicked();
  void PresetChosen(const QString& name);
  void SetBandPositionsFromControls();

  SoundControls& controls_;
  TAudioEngine* rateDeck_ = nullptr;
  std::array<QSlider*, 12> bands_{};
  std::array<QLabel*, 12> values_{};
  std::array<QLabel*, 12> frequencies_{};
  QToolButton* eqSwitch_ = nullptr;
  QToolButton* autoEq_ = nullptr;
  QComboBox* presetBox_ = nullptr;
  TTBar* pan_ = nullptr;
  TTBar* tempo_ = nullptr;
  TTBar* sample_ = nullptr;
  TTBar* pitch_ = nullptr;
  QLabel* panLabel_ = nullptr;
  QLabel* tempoLabel_ = nullptr;
  QLabel* sampleLabel_ = nullptr;
  QLabel* pitchLabel_ = nullptr;
  QLabel* autoAmpLabel_ = nullptr;
  TLevelMetersView* meters_ = nullptr;
  QToolButton* mic_ = nullptr;
  QLabel* silenceCaption_ = nullptr;
  QLabel* silence_ = nullptr;
  int sampleReset_ = 882;  // 44 100 Hz in 50 Hz steps
  bool showing_ = false;   // filling controls from the settings: no rule runs
};
