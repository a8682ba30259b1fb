#pragma once
// TSettingsWiring: "Настройки..." of the settings menu. It gathers the current values (the
// window's profile values, the audio settings, the files), shows the "Preferences" dialog and on
// "ОК" stores and applies them in the dialog's order, then shows the restart message (string
// s9) when a value used only from the next start changed. UI thread only.
#include <QObject>
#include <functional>

#include "player/frame/preferences.h"

class PlayerFrame;
class QMenu;
class TForm1;
class TfrmSettings;

class TSettingsWiring : public QObject {
  Q_OBJECT
 public:
  TSettingsWiring(TForm1& window, PlayerFrame* frame);

  void FillSettingsMenu(QMenu* menu);
  // Opens the dialog; true when it was closed with "ОК".
  bool ShowSettings();
  // How the dialog is run: modally by default; tests set the controls and answer in its place.
  using DialogRunner = std::function<bool(TfrmSettings& dialog)>;
  void SetDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }

 private:
  void Apply(const Preferences& before, const Preferences& after, TfrmSettings& dialog);

  TForm1& window_;
  PlayerFrame* frame_;
  DialogRunner runner_;
};
