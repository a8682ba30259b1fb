#pragma once
// The DSP plug-ins of the main window: the host over deck A, read at start-up when
// AllowWinampPlugins is on ("system.ini" [Options]; a change takes effect at the next start), the
// "Plug-ins..." dialog with its list, Start, Stop and Configure, the profile's [WinampPlugins]
// ActivePluginName, the plug-in's move to every new track, and the messages of a missing or
// bypassed plug-in (status line and daily report). UI thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "player/sound/dsp_plugin_host.h"

class QMenu;
class TAudioEngine;
class TForm1;
class TPluginsDialog;
struct ProfileData;

class TPluginsWiring : public QObject {
  Q_OBJECT
 public:
  // `allowed`: AllowWinampPlugins as read at start-up. The host checks and loads the folder's
  // files at once when allowed.
  TPluginsWiring(TForm1& window, bool allowed, DspPluginHost::Checker checker = {});
  ~TPluginsWiring() override;

  bool Allowed() const { return allowed_; }
  DspPluginHost& Host() { return host_; }
  // "Plug-ins..." in `menu`.
  void FillMenu(QMenu* menu);
  void ShowDialog();
  TPluginsDialog* Dialog() const;

  // The buttons (they do nothing while not allowed). `row` is the list's selection (-1 none).
  void StartRow(int row);
  void StopPlugin();
  // Opens the Configure dialog modally; nothing without a selection.
  void Configure(int row);

  // The sequencer started a track on deck A.
  void MovePlugin(TAudioEngine& deckA);
  // Profile load and save ([WinampPlugins], only while allowed).
  void ApplyProfile(const ProfileData& data);
  void GatherProfile(ProfileData& data) const;
  // Once a second: the bypass message of the running plug-in.
  void Poll();
  // "Strings" s9 of the language: the change takes effect at the next start.
  QString RestartNeededText() const;

 private:
  void Say(const QString& text, bool report);
  void RefreshDialog();

  TForm1& window_;
  bool allowed_;
  DspPluginHost host_;
  QPointer<TPluginsDialog> dialog_;
};
