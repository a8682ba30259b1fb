// The player as the tests start it until they start the real one: the real program entry and
// frame around a main window that prints each request it gets on stdout, one line each, and
// "ready <handle>" once the first show is done.
#include <QWidget>
#include <cstdio>

#include "common/ipc/protocol.h"
#include "common/util/m3u.h"
#include "player/frame/player_frame.h"
#include "player/frame/program_entry.h"
#include "player/frame/tests/frame_player_stub.h"

namespace {

void Say(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

class StubWindow : public QWidget, public PlayerFrameHost {
 public:
  explicit StubWindow(PlayerFrame& frame) : frame_(frame) { resize(320, 200); }

  void GatherProfile(ProfileData& data, ProfileLiveState&) override { data.volume = volume_; }
  void ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) override {
    volume_ = data.volume;
    Say("apply " + info.profilePath);
  }
  QRect DesktopWorkArea() const override { return QRect(0, 0, 1280, 1024); }
  void SaveSchedule(const QString&) override {}
  void RestartSearchDatabase(const QString&) override {}
  void ShowProfileMenu(const QList<ProfileMenuItem>&) override {}
  QStringList RecentPlaylists() const override { return {}; }
  void ApplyRecentPlaylists(const QStringList&) override {}
  bool WriteActivePlaylist(const QString&, QString*) override { return true; }
  void RestoreMainPlaylist(const QString& path) override {
    Say("restore " + QString::number(ReadM3u(path).size()) + " " + path);
  }
  void AppendFileAndPlay(const QString& path) override { Say("file " + path); }
  void OpenPlaylist(const QString& path) override { Say("list " + path); }
  void SelectFirstRowAndPlay() override { Say("play-first"); }
  void MakeMainPlaylistActive() override {}
  void StopPlaybackNow() override { Say("stop"); }
  void BringToFront() override { Say("front"); }
  void MinimiseToTray() override { Say("tray"); }
  void PrepareToClose() override {}
  void CloseMainWindow() override { close(); }
  // A test's marker: every line printed before it has been written.
  int64_t HandleWindowMessage(uint32_t message, int64_t, int64_t) override {
    if (message != kStubMarkMessage) return 0;
    Say("mark");
    return 1;
  }
  void OnFirstShowDone() override { Say("ready " + QString::number(frame_.WindowHandle())); }

 private:
  PlayerFrame& frame_;
  int volume_ = 1000;
};

}  // namespace

int main(int argc, char** argv) {
  return PlayerProgramEntry(argc, argv, [](PlayerFrame& frame) { return std::make_unique<StubWindow>(frame); });
}
