#include "player/frame/player_frame.h"

#include "player/frame/preferences.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QWidget>
#include <future>
#include <utility>

#include "common/engine/audio_engine.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/platform/program_launcher.h"
#include "common/platform/report.h"
#include "common/platform/shell.h"
#include "common/settings/ini_file.h"
#include "common/util/atomic_file.h"
#include "player/frame/command_line_block.h"

namespace {

// Stands in until the main window is attached, so that no call needs a check.
class NoHost : public PlayerFrameHost {
 public:
  void GatherProfile(ProfileData&, ProfileLiveState&) override {}
  void ApplyProfile(const ProfileData&, const ProfileApplyInfo&) override {}
  QRect DesktopWorkArea() const override { return QRect(0, 0, 1024, 768); }
  void SaveSchedule(const QString&) override {}
  void RestartSearchDatabase(const QString&) override {}
  void ShowProfileMenu(const QList<ProfileMenuItem>&) override {}
  QStringList RecentPlaylists() const override { return {}; }
  void ApplyRecentPlaylists(const QStringList&) override {}
  bool WriteActivePlaylist(const QString&, QString*) override { return true; }
  void RestoreMainPlaylist(const QString&) override {}
  void AppendFileAndPlay(const QString&) override {}
  void OpenPlaylist(const QString&) override {}
  void SelectFirstRowAndPlay() override {}
  void MakeMainPlaylistActive() override {}
  void StopPlaybackNow() override {}
  void BringToFront() override {}
  void MinimiseToTray() override {}
  void PrepareToClose() override {}
  void CloseMainWindow() override {}
};

NoHost g_noHost;

// Counts a step that may let events run for as long as it is under way; the outermost step
// names what the player is doing meanwhile.
class BusyScope {
 public:
  BusyScope(int& depth, QString& activity, const QString& what) : depth_(depth), activity_(activity) {
    if (depth_++ == 0) activity_ = what;
  }
  ~BusyScope() {
    if (--depth_ == 0) activity_.clear();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  int& depth_;
  QString& activity_;
};

}  // namespace

PlayerFrame::PlayerFrame(const PlayerStartupSettings& startup, ipc::MessageBus* bus, QObject* parent)
    : QObject(parent),
      startup_(startup),
      bus_(bus ? bus : &ipc::MessageBus::Instance()),
      host_(&g_noHost),
      profile_(DefaultProfile(ProgramFolder())),
      searchDatabase_(*bus_),
      generator_(*bus_) {}

PlayerFrame::~PlayerFrame() { OnDestroyed(); }

QString PlayerFrame::DefaultProfilePath() const { return ProgramFolder() + "Profile/Default.prf"; }

void PlayerFrame::ReadMainWindowSettings(const QString& localeName) {
  LoadAudioSettings();
  IniFile systemIni(ProgramFolder() + "system.ini");
  system_ = ReadSystemOptions(systemIni);
  // Devices are kept by number and by name: a stored name that now has another number wins (a
  // USB card plugged in elsewhere, a card added before it).
  {
    const QStringList names = OutputDeviceNames();
    AudioSettings& audio = ModuleAudioSettings();
    audio.mainDev = ResolveStoredDevice(audio.mainDev, systemIni.ReadString("Device", "MainDevName"), names);
    audio.secondDev = ResolveStoredDevice(audio.secondDev, systemIni.ReadString("Device", "SecondDevName"), names);
  }
  ApplyProcessPriority(system_.priority);
  system_.langDir = SelectLanguageFolder(systemIni, localeName);
  LoadLanguage();
}

void PlayerFrame::LoadLanguage() {
  language_.Load(ProgramFolder(), system_.langDir);
  texts_.detector = language_.String(kStrSilenceDetector);
  texts_.priority = language_.String(kStrPriority);
  texts_.on = language_.String(kStrOn);
  texts_.off = language_.String(kStrOff);
  generator_.SetNotStartedText(language_.String(kStrGeneratorNotStarted));
  searchDatabase_.SetNotStartedText(language_.String(kStrDatabaseNotStarted));
}

bool PlayerFrame::ChangeLanguage(const QString& folder) {
  IniFile systemIni(ProgramFolder() + "system.ini");
  if (!StoreLanguageChoice(systemIni, folder)) return false;
  system_.langDir = language::ResolveFolder(ProgramFolder(), systemIni.ReadString("Options", "LangDir"), QString());
  LoadLanguage();
  return true;
}

void PlayerFrame::AttachHost(PlayerFrameHost* host, QWidget* window) {
  host_ = host ? host : &g_noHost;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
  if (handle_ == 0) {
    QString error;
    const QString title = window_ && !window_->windowTitle().isEmpty() ? window_->windowTitle() : QStringLiteral("Valmora");
    handle_ = bus_->RegisterWindow(
        kPlayerWindowClass, title, [this](uint32_t message, int64_t w, int64_t l) { return HandleWindowMessage(message, w, l); },
        &error);
    // Without the message layer the player still plays; only the other programs cannot reach it.
    if (handle_ == 0) qWarning("player: the main window is not reachable by the other programs: %s", qPrintable(error));
    searchDatabase_.SetPlayerWindow(handle_);
    generator_.SetPlayerWindow(handle_);
  }
}

void PlayerFrame::OnFirstShow(const QString& argument1, const QString& argument2) {
  {
    BusyScope busy(busy_, activity_, QStringLiteral("starting"));
    FirstShowSteps(argument1, argument2);
  }
  // A second start handed over while the player was starting: its verbs come after the
  // player's own, once the default profile and its playlist are in place.
  RunPendingCommands();
}

void PlayerFrame::FirstShowSteps(const QString& argument1, const QString& argument2) {
  productCaption_ = ProductCaption();
  if (window_) window_->setWindowTitle(productCaption_);
  RebuildProfileMenu();
  LoadProfile(DefaultProfilePath());
  // The playlist saved beside the default profile at exit comes back into Main at start-up, so
  // the player returns with its list. Profiles loaded later leave the playlists alone.
  const QString playlist = ProfileCompanionFile(DefaultProfilePath(), ".m3u");
  if (QFileInfo::exists(playlist)) host_->RestoreMainPlaylist(playlist);
  firstShowDone_ = true;
  host_->OnDefaultProfileLoaded();
  // The session may have ended while the profile was loading (its steps let events run).
  if (closed_) return;
  RunAutoexec();
  HandleCommand(argument1, argument2);
  host_->OnFirstShowDone();
}

void PlayerFrame::LoadProfile(const QString& path) {
  {
    BusyScope busy(busy_, activity_, QStringLiteral("loading a profile"));
    LoadProfileSteps(path);
  }
  RunPendingCommands();
}

void PlayerFrame::LoadProfileSteps(const QString& path) {
  IniFile file;
  const bool exists = QFileInfo(path).isFile();
  if (exists) {
    file.Load(path);
    currentProfile_ = path;
  }
  ProfileData data = profile_;
  ProfileLiveState live;
  host_->GatherProfile(data, live);
  ReadProfileData(file, data, {ProgramFolder(), IsDefaultProfileFile(path), system_.allowWinampPlugins});
  profile_ = data;

  ProfileApplyInfo info;
  info.profilePath = path;
  info.fileExisted = exists;
  info.explorerFolder = ExplorerFolderToShow(data.explorerPath);
  info.placement = PlacementFromProfile(data.formWidth, data.formHeight, host_->DesktopWorkArea());
  info.scheduleFile = ScheduleFileFor(path, ProgramFolder());
  host_->ApplyProfile(profile_, info);
  host_->RestartSearchDatabase(profile_.defBase);

  QStringList history;
  if (!currentProfile_.isEmpty() && ReadHistoryFile(ProfileCompanionFile(currentProfile_, ".hst"), history))
    host_->ApplyRecentPlaylists(history);
}

void PlayerFrame::SaveProfile(const QString& path) {
  {
    BusyScope busy(busy_, activity_, QStringLiteral("saving a profile"));
    SaveProfileSteps(path);
  }
  RunPendingCommands();
}

void PlayerFrame::SaveProfileSteps(const QString& path) {
  currentProfile_ = path;
  ProfileData data = profile_;
  ProfileLiveState live;
  host_->GatherProfile(data, live);
  profile_ = data;

  // The file is read first so that lines this version does not know stay in it.
  IniFile file;
  if (QFileInfo(path).isFile()) file.Load(path);
  file.SetPath(path);
  WriteProfileData(file, profile_, {live.windowMaximised, live.gainBeforeMute, system_.allowWinampPlugins});
  host_->SaveSchedule(ScheduleFileFor(path, ProgramFolder()));

  // The profile, its playlist and its history are written at once: each write waits for the
  // disk, and the waits overlap. The playlist is written by the window meanwhile.
  using Outcome = std::pair<bool, QString>;
  const QByteArray profileBytes = file.ToBytes();
  std::future<Outcome> profileWrite = std::async(std::launch::async, [path, profileBytes] {
    QString error;
    const bool ok = WriteFileAtomic(path, profileBytes, &error);
    return Outcome(ok, error);
  });
  const QString historyFile = ProfileCompanionFile(currentProfile_, ".hst");
  std::future<Outcome> historyWrite = std::async(std::launch::async, [historyFile, lines = host_->RecentPlaylists()] {
    QString error;
    const bool ok = WriteHistoryFile(historyFile, lines, &error);
    return Outcome(ok, error);
  });
  const QString playlist = ProfileCompanionFile(path, ".m3u");
  QString playlistError;
  const bool playlistWritten = host_->WriteActivePlaylist(playlist, &playlistError);

  // A failed profile write does not stop the steps that follow.
  const Outcome profileOutcome = profileWrite.get();
  if (!profileOutcome.first) ShowPlayerError(path, "TIniFile.Create (" + profileOutcome.second + ")");
  RebuildProfileMenu();
  if (!playlistWritten) ShowPlayerError(playlist, "Playlist.SaveToFile (" + playlistError + ")");
  const Outcome historyOutcome = historyWrite.get();
  if (!historyOutcome.first) ShowPlayerError(historyFile, "History.SaveToFile (" + historyOutcome.second + ")");
}

void PlayerFrame::SaveCurrentProfile() {
  SaveProfile(currentProfile_.isEmpty() ? DefaultProfilePath() : currentProfile_);
}

bool PlayerFrame::SaveProfileAs(const QString& name) {
  const std::optional<QString> path = ResolveProfileName(name.trimmed(), ProgramFolder());
  if (!path) return false;
  SaveProfile(*path);
  return true;
}

void PlayerFrame::SaveProfileAsCommand(QWidget* parent) {
  // The name is asked in a small input dialog; ".prf" is added unless it is already there.
  bool ok = false;
  const QString name = QInputDialog::getText(parent, QStringLiteral("Сохранить профиль как..."),
                                             QStringLiteral("Имя профиля:"), QLineEdit::Normal, QString(), &ok);
  if (!ok || name.trimmed().isEmpty()) return;
  if (!SaveProfileAs(name))
    ReportMessage(MessageKind::Warning, QStringLiteral("Valmora"),
                  QStringLiteral("Имя профиля не может содержать \"/\" или \"..\"."));
}

bool PlayerFrame::LoadNamedProfile(const QString& name) {
  // A name is resolved only inside "Profile": one that climbs out of it is refused.
  const std::optional<QString> path = ResolveProfileName(name, ProgramFolder());
  if (!path) {
    ReportMessage(MessageKind::Warning, QStringLiteral("Valmora"),
                  QStringLiteral("Профиль \"%1\" не загружен: имя профиля не может содержать \"/\" или \"..\".").arg(name));
    return false;
  }
  LoadProfile(*path);
  return true;
}

void PlayerFrame::RebuildProfileMenu() {
  menu_.Rebuild(ProgramFolder() + "Profile");
  host_->ShowProfileMenu(menu_.Items());
}

void PlayerFrame::RunAutoexec() {
  // A second "startplaylist" line would only start the same first row again; one start is made.
  if (AutoexecStartsPlaylist(ProgramFolder() + "autoexec.ini")) host_->SelectFirstRowAndPlay();
}

void PlayerFrame::HandleCommand(const QString& verb, const QString& argument) {
  if (verb == "file") {
    if (!argument.isEmpty()) host_->AppendFileAndPlay(argument);
  } else if (verb == "list") {
    if (!argument.isEmpty()) host_->OpenPlaylist(argument);
  } else if (verb == "profile") {
    LoadNamedProfile(argument);
  }
}

bool PlayerFrame::StartDatabaseProgram() {
  QString error;
  if (StartSuiteProgram(QStringLiteral("Base"), {QStringLiteral("fromplayer"), QString::number(handle_), profile_.defBase}, &error))
    return true;
  ReportMessage(MessageKind::Error, QStringLiteral("Valmora"), error);
  return false;
}

void PlayerFrame::StartGenerator() { generator_.Start(profile_.defBase); }

void PlayerFrame::ExitCommand() {
  exitRequested_ = true;
  host_->CloseMainWindow();
}

bool PlayerFrame::CloseQuery() {
  // Without a window that carries out requests there is no tray to go to: the close box closes.
  if (exitRequested_ || host_ == &g_noHost) return true;
  // "Close" as the window holds it now: the settings dialog may have changed it since the
  // profile was loaded.
  ProfileData current = profile_;
  ProfileLiveState live;
  host_->GatherProfile(current, live);
  if (current.close == 1) return true;
  host_->MinimiseToTray();
  return false;
}

void PlayerFrame::OnClosing() {
  if (closed_) return;
  closed_ = true;
  host_->PrepareToClose();
  progress_.Cancel();
  host_->MakeMainPlaylistActive();
  // Before the default profile was loaded there is nothing of the operator's to save, and a
  // save would overwrite the real profile with defaults.
  if (firstShowDone_) SaveProfile(DefaultProfilePath());
  host_->StopPlaybackNow();
  emit mainWindowClosed();
}

void PlayerFrame::EndSession() {
  if (closed_) return;
  ExitCommand();
  // A window that could not close (a modal dialog, no window yet) must not keep the session.
  OnClosing();
}

void PlayerFrame::OnDestroyed() {
  // The hidden database goes with the window, and the search block with it.
  searchDatabase_.Shutdown();
  if (handle_ != 0) bus_->UnregisterWindow(handle_);
  handle_ = 0;
  if (window_) window_->removeEventFilter(this);
  window_ = nullptr;
  host_ = &g_noHost;
}

int64_t PlayerFrame::HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  switch (message) {
    case UM_SECOND_START: {
      if (closed_) return 0;  // closing: the verbs would start what is being stopped
      // A check value that no longer matches the block: a later start has written its own
      // arguments since this message was sent (they come with its own message). 0: unchecked.
      if (wParam != 0 && (!block_ || block_->Check() != wParam)) return 0;
      host_->BringToFront();
      const auto [verb, argument] = block_ ? block_->Read() : std::pair<QString, QString>();
      // While the player is starting or a profile is being loaded or saved, the verbs wait:
      // a "file" would go into a list about to be restored, a "profile" would be loaded in the
      // middle of another one. The block is read now, so the second start may end.
      if (busy_ > 0)
        pendingCommands_.append({verb, argument});
      else
        HandleCommand(verb, argument);
      return 1;  // tells the second start that the hand-over arrived
    }
    case UM_PING:
      return kPlayerPingAnswer;
    case UM_SEARCH:
      return searchDatabase_.OnSearchAnswer(wParam, lParam);
    default:
      if (RemoteControlServer::IsRemoteMessage(message)) return remote_.Handle(message, wParam, lParam, RemoteRefusal());
      return host_->HandleWindowMessage(message, wParam, lParam);
  }
}

bool PlayerFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::Close) {
      if (!CloseQuery()) {
        event->ignore();
        return true;
      }
      OnClosing();
    } else if (event->type() == QEvent::WindowTitleChange && handle_ != 0) {
      bus_->SetWindowTitle(handle_, window_->windowTitle());
    }
  }
  return QObject::eventFilter(watched, event);
}

QString PlayerFrame::RemoteRefusal() const {
  if (closed_) return QStringLiteral("the player is closing");
  if (busy_ > 0) return "the player is " + activity_;
  if (!firstShowDone_) return QStringLiteral("the player is starting");
  return QString();
}

void PlayerFrame::RunPendingCommands() {
  while (busy_ == 0 && !closed_ && !pendingCommands_.isEmpty()) {
    const auto [verb, argument] = pendingCommands_.takeFirst();
    HandleCommand(verb, argument);
  }
}

void PlayerFrame::ShowPlayerError(const QString& file, const QString& function) const {
  ReportMessage(MessageKind::Error, QStringLiteral("Player: Error"),
                QString("Error: %1, \r\nFile: %2\r\nFunc: %3").arg(-1).arg(file, function));
}
