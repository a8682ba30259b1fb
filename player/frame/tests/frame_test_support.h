#pragma once
// A fake main window for the frame's tests: it records every request as a line of `log` and
// holds the state a window would hold.
#include <QRect>
#include <QStringList>
#include <functional>
#include <optional>

#include "player/frame/player_frame_host.h"

class FakeHost : public PlayerFrameHost {
 public:
  void GatherProfile(ProfileData& data, ProfileLiveState& live) override;
  void ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) override;
  QRect DesktopWorkArea() const override { return workArea; }
  void SaveSchedule(const QString& file) override { log << "save-schedule " + file; }
  void RestartSearchDatabase(const QString& file) override { log << "database " + file; }
  void ShowProfileMenu(const QList<ProfileMenuItem>& items) override;
  QStringList RecentPlaylists() const override { return recent; }
  void ApplyRecentPlaylists(const QStringList& paths) override;
  bool WriteActivePlaylist(const QString& path, QString* error) override;
  void RestoreMainPlaylist(const QString& path) override { log << "restore " + path; }
  void AppendFileAndPlay(const QString& path) override { log << "file " + path; }
  void OpenPlaylist(const QString& path) override { log << "list " + path; }
  void SelectFirstRowAndPlay() override { log << "play-first"; }
  void MakeMainPlaylistActive() override { log << "main-active"; }
  void StopPlaybackNow() override { log << "stop"; }
  void BringToFront() override { log << "front"; }
  void MinimiseToTray() override { log << "tray"; }
  void PrepareToClose() override { log << "prepare-close"; }
  void CloseMainWindow() override { log << "close-window"; }

  QStringList log;
  // When set, the window "holds" these values: gathered into every save, replaced by every load.
  std::optional<ProfileData> state;
  ProfileLiveState live;
  QRect workArea{0, 0, 1920, 1040};
  QStringList recent;
  QList<ProfileMenuItem> menu;
  std::optional<ProfileData> applied;
  std::optional<ProfileApplyInfo> appliedInfo;
  bool playlistWriteFails = false;
  // Runs inside ApplyProfile, as events that arrive while a profile is being loaded would.
  std::function<void()> onApply;
};

// The lines of `log` that start with `prefix`.
QStringList LinesStartingWith(const QStringList& log, const QString& prefix);

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/ipc/message_bus.h"
#include "common/testsupport/testsupport.h"
#include "player/frame/player_frame.h"

// A station of its own, a runtime folder of its own, a frame attached to a FakeHost.
class FrameTest : public ::testing::Test {
 protected:
  FrameTest();
  ~FrameTest() override;

  QString Path(const QString& relative) const { return station.Path(relative); }
  void WriteFile(const QString& relative, const QByteArray& bytes) const;
  QByteArray ReadFile(const QString& relative) const;

  QTemporaryDir runtime;
  QByteArray savedRuntime;
  testsupport::TempStation station;
  testsupport::CapturedMessages messages;
  ipc::MessageBus bus;
  FakeHost host;
  std::unique_ptr<PlayerFrame> frame;
};
