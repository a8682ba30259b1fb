#pragma once
// The player's application frame: the life of the process around its main window. It reads the
// settings files, loads and saves profiles with everything that travels with them, runs the
// start-up commands and the command-line verbs, answers the running player's side of the
// single-instance hand-over, decides what the close box does, and saves the default profile
// when the program or the desktop session ends. The main window (TForm1) carries out its
// requests through PlayerFrameHost; tests drive the frame with a fake host.
//
// Moments, in order (see also PlayerProgramEntry):
//   ReadMainWindowSettings   main window creation, before the engines exist
//   AttachHost               the window exists; it is registered as "TForm1"
//   OnFirstShow              the window has been shown
//   CloseQuery / OnClosing   the window's close event (handled here when the window is given)
//   OnDestroyed              the window has been destroyed
// UI thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <cstdint>
#include <utility>

#include "common/ipc/message_bus.h"
#include "player/frame/player_frame_host.h"
#include "player/frame/player_language.h"
#include "player/frame/player_settings.h"
#include "player/frame/profile_data.h"
#include "player/frame/profile_files.h"
#include "player/frame/progress_operation.h"
#include "player/frame/generator_start.h"
#include "player/frame/search_database.h"
#include "player/frame/remote_control.h"
#include "player/frame/status_line.h"

class CommandLineBlock;

class PlayerFrame : public QObject {
  Q_OBJECT
 public:
  // `bus` defaults to the process's message bus.
  explicit PlayerFrame(const PlayerStartupSettings& startup, ipc::MessageBus* bus = nullptr, QObject* parent = nullptr);
  ~PlayerFrame() override;

  // The block the program entry opened; read on UM_SECOND_START. Not owned.
  void SetCommandLineBlock(CommandLineBlock* block) { block_ = block; }

  // --- main window creation -------------------------------------------------------------
  // Reads "system.ini": the audio keys (the engine's LoadAudioSettings, before any deck is
  // created), "Priority" (applied), "LangDir" with the language auto-selection from
  // `localeName` (QLocale's name, e.g. "uk_UA"), "AllowWinampPlugins".
  void ReadMainWindowSettings(const QString& localeName);
  const PlayerStartupSettings& Startup() const { return startup_; }
  // "langDir" holds the folder after the auto-selection.
  const SystemOptions& System() const { return system_; }

  // Attaches the main window: registers it in the message layer (class "TForm1", its title
  // followed as it changes). With `window` given, its close events are handled here.
  void AttachHost(PlayerFrameHost* host, QWidget* window = nullptr);
  ipc::WindowHandle WindowHandle() const { return handle_; }

  // --- first show ---------------------------------------------------------------------
  // Caption, profile menu, the default profile with its playlist, autoexec, the command-line
  // pair, the file-type registration.
  void OnFirstShow(const QString& argument1, const QString& argument2);

  // --- profiles -----------------------------------------------------------------------
  void LoadProfile(const QString& path);
  void SaveProfile(const QString& path);
  // "Сохранить профиль": the current profile, or the default one while there is none.
  void SaveCurrentProfile();
  // "Сохранить профиль как..." with the name the operator gave; false (nothing saved) for a
  // name that would leave the "Profile" folder.
  bool SaveProfileAs(const QString& name);
  // The menu command: asks the name in a small input dialog, then SaveProfileAs.
  void SaveProfileAsCommand(QWidget* parent);
  // "profile NAME" of the command line and of the schedule; false for a refused name.
  bool LoadNamedProfile(const QString& name);
  const QString& CurrentProfile() const { return currentProfile_; }
  QString DefaultProfilePath() const;
  const ProfileData& Profile() const { return profile_; }
  // The settings dialog's "ОК": the profile's values it changed (written at the next save), and
  // the settings of the files that are used at once.
  void SetProfileValues(const ProfileData& data) { profile_ = data; }
  void SetPriority(int priority) { system_.priority = priority; }
  void SetStartupSwitches(bool noCopy, bool shellExt) {
    startup_.noCopy = noCopy;
    startup_.shellExt = shellExt;
  }
  void RebuildProfileMenu();
  const ProfileMenuModel& ProfileMenu() const { return menu_; }

  void RunAutoexec();
  // One command-line pair; verbs compare with case ("file", "list", "profile").
  void HandleCommand(const QString& verb, const QString& argument);

  // --- closing ------------------------------------------------------------------------
  // "Выход" in the File and tray menus: sets the exit flag and closes the main window.
  void ExitCommand();
  // The close handler: true lets the window close ("Close" 1 or the exit flag); otherwise the
  // close is refused and the application goes to the tray.
  bool CloseQuery();
  // The window closes: save the default profile, stop playback at once. Runs once.
  void OnClosing();
  // The end of the session (desktop session manager, SIGTERM, SIGINT): the exit command, and
  // the closing steps even if the window could not close.
  void EndSession();
  void OnDestroyed();
  bool ExitRequested() const { return exitRequested_; }
  bool Closed() const { return closed_; }

  // --- messages -----------------------------------------------------------------------
  // UM_SECOND_START: to the front, then the verbs from the block. UM_PING: the player's answer.
  // Anything else goes to the host.
  int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam);

  // `valmora player`: the requests go to `target` (not owned; nullptr refuses them). The reason
  // a request is refused now ("the player is loading a profile"), empty when the player can act.
  void SetRemoteTarget(RemoteControlTarget* target) { remote_.SetTarget(target); }
  QString RemoteRefusal() const;

  ProgressOperation& Progress() { return progress_; }
  // The hidden search database: started by the window for each profile (RestartSearchDatabase),
  // searched by the find tab and the command-line client, closed when the window is destroyed.
  SearchDatabaseClient& SearchDatabase() { return searchDatabase_; }
  // "Музыкальная база" -> "Запустить": Base visibly with "fromplayer", the player's handle and
  // the profile's database file; the player does not wait for it. False when it could not start.
  bool StartDatabaseProgram();
  // "Плейлист" -> "Создать...": the generator for the profile's database file (GeneratorStarter).
  void StartGenerator();
  GeneratorStarter& Generator() { return generator_; }
  StatusTexts& Texts() { return texts_; }
  // The language of "LangDir" (read with the main window's settings); its strings reach the
  // status texts, the generator's and the database's messages.
  const PlayerLanguage& Language() const { return language_; }
  // The language dialog's "OK": "LangDir" written, the file read again. False when it could not
  // be written (nothing changed).
  bool ChangeLanguage(const QString& folder);
  // The caption of the main window for the active playlist's file ("" for none).
  QString Caption(const QString& activePlaylistPath) const { return MainWindowCaption(productCaption_, activePlaylistPath); }

 signals:
  // The closing steps have run; the program entry ends the event loop.
  void mainWindowClosed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FirstShowSteps(const QString& argument1, const QString& argument2);
  void LoadProfileSteps(const QString& path);
  void SaveProfileSteps(const QString& path);
  void ShowPlayerError(const QString& file, const QString& function) const;
  // Runs the handed-over verbs that waited for the start-up or a profile step to finish.
  void RunPendingCommands();
  void LoadLanguage();

  PlayerStartupSettings startup_;
  SystemOptions system_;
  ipc::MessageBus* bus_;
  PlayerFrameHost* host_;
  QPointer<QWidget> window_;
  CommandLineBlock* block_ = nullptr;
  ipc::WindowHandle handle_ = 0;
  ProfileData profile_;
  QString currentProfile_;
  ProfileMenuModel menu_;
  ProgressOperation progress_;
  SearchDatabaseClient searchDatabase_;
  GeneratorStarter generator_;
  StatusTexts texts_;
  PlayerLanguage language_;
  QString productCaption_ = QStringLiteral("Valmora");
  bool firstShowDone_ = false;
  bool exitRequested_ = false;
  bool closed_ = false;
  // Profile steps and the first show under way; they let events run (progress, the database's
  // start), and a second start's verbs that arrive meanwhile wait in `pendingCommands_`.
  int busy_ = 0;
  QString activity_;  // what the outermost busy step does
  RemoteControlServer remote_;
  QList<std::pair<QString, QString>> pendingCommands_;
};
