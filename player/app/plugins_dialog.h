#pragma once
// TPluginsDialog: the plug-ins page as a tool window: "Allow to use Winamp plugins" (kept in
// "system.ini" [Options] AllowWinampPlugins; the note says it needs a restart and where the
// files go), `lPlugins` under "Winamp plug-ins:" (every LADSPA plug-in, unusable ones with the
// reason), `btnStart` "Start", `btnStop` "Stop", `btnConfigure` "Configure", and `ListBox3`
// under "Input plug-ins:" (the decoders the station can play). It holds no logic: the buttons
// go to TPluginsWiring. UI thread.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TPluginsWiring;

class TPluginsDialog : public QDialog {
  Q_OBJECT
 public:
  TPluginsDialog(TPluginsWiring& wiring, QWidget* parent = nullptr);

  // The list from the host, the active row marked.
  void Refresh();
  int SelectedRow() const;

  QCheckBox* AllowBox() const { return allow_; }
  QListWidget* Plugins() const { return plugins_; }
  QListWidget* InputPlugins() const { return inputs_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* ConfigureButton() const { return configure_; }
  QLabel* StateLabel() const { return state_; }

 private:
  void AllowToggled(bool on);

  TPluginsWiring& wiring_;
  QCheckBox* allow_;
  QLabel* note_;
  QListWidget* plugins_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* configure_;
  QLabel* state_;
  QListWidget* inputs_;
};
