// bench_frame [--program PATH] [--runs N]
//
// 1. SaveProfile of a profile holding every section (the exit save), against writing the same
//    bytes atomically without the profile logic. Target: at most 20 ms.
// 2. Cold start of the player program to its main window answering a message (the window is
//    shown and the event loop runs), with 1 000 rows in "Profile/Default.m3u", against the same
//    start with an empty playlist. Target: at most 600 ms. The program is the frame's stand-in
//    of the player (frame_player_stub) unless --program names another, e.g. build/bin/player.
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "common/util/m3u.h"
#include "player/frame/player_frame.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Max(const std::vector<double>& values) { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

// A window that holds a typical operator's state.
class BenchHost : public PlayerFrameHost {
 public:
  void GatherProfile(ProfileData& data, ProfileLiveState&) override {
    data.font.name = "DejaVu Sans";
    data.font.size = 10;
    data.equalizerSettings = QByteArray(ProfileData::kEqualizerBytes, '\x02');
    data.reverb.settings = QByteArray(ProfileData::kReverbBytes, '\x01');
    data.echo.settings = QByteArray(ProfileData::kEchoBytes, '\x01');
    data.distortion.settings = QByteArray(ProfileData::kDistortionBytes, '\x01');
    data.autoAmp.settings = QByteArray(ProfileData::kAutoAmpBytes, '\x01');
    data.echo2.settings = QByteArray(ProfileData::kEcho2Bytes, '\x01');
    for (int i = 0; i < ProfileData::kJingleSlots; ++i) data.jinglePaths[i] = QString("/station/jingles/%1.wav").arg(i);
  }
  void ApplyProfile(const ProfileData&, const ProfileApplyInfo&) override {}
  QRect DesktopWorkArea() const override { return QRect(0, 0, 1920, 1040); }
  void SaveSchedule(const QString&) override {}
  void RestartSearchDatabase(const QString&) override {}
  void ShowProfileMenu(const QList<ProfileMenuItem>&) override {}
  QStringList RecentPlaylists() const override { return {"/lists/a.m3u", "/lists/b.m3u", "/lists/c.m3u"}; }
  void ApplyRecentPlaylists(const QStringList&) override {}
  bool WriteActivePlaylist(const QString& path, QString* error) override { return WriteM3u(path, rows); }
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
  QList<M3uEntry> rows;
};

QList<M3uEntry> Rows(int count) {
  QList<M3uEntry> rows;
  for (int i = 0; i < count; ++i)
    rows.append({QString("/station/music/Artist %1 - Title %1.mp3").arg(i), 180 + i % 120,
                 QString("Artist %1 - Title %1").arg(i), true});
  return rows;
}

void BenchSaveProfile() {
  testsupport::TempStation station;
  ipc::MessageBus bus;
  BenchHost host;
  host.rows = Rows(100);
  PlayerStartupSettings startup;
  startup.shellExt = false;
  PlayerFrame frame(startup, &bus);
  frame.AttachHost(&host);
  const QString path = station.Path("Profile/Default.prf");
  frame.SaveProfile(path);

  std::vector<double> save, bytesOnly;
  QByteArray bytes;
  ReadWholeFile(path, bytes);
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer timer;
    timer.start();
    frame.SaveProfile(path);
    save.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    WriteFileAtomic(station.Path("Profile/Plain.prf"), bytes);
    bytesOnly.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("SaveProfile (profile %lld bytes, 100-row playlist, history): median %.2f ms, max %.2f ms "
              "(target 20 ms)\n", static_cast<long long>(bytes.size()), Median(save), Max(save));
  std::printf("  the same bytes written atomically alone: median %.2f ms; SaveProfile / plain write = %.1f\n",
              Median(bytesOnly), Median(save) / std::max(1e-6, Median(bytesOnly)));
}

// One start of `program` to its window answering UM_PING, in ms; -1 when it did not come up.
double ColdStart(const QString& program, const QProcessEnvironment& environment) {
  ipc::MessageBus bus;
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  double ms = -1;
  while (timer.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
    const ipc::WindowHandle window = bus.FindWindow(kPlayerWindowClass);
    if (window != 0 && bus.SendMessage(window, UM_PING) == kPlayerPingAnswer) {
      ms = timer.nsecsElapsed() / 1e6;
      break;
    }
    process.waitForFinished(1);
  }
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(1000);
  return ms;
}

void BenchColdStart(const QString& program, int runs) {
  testsupport::TempStation station;
  QTemporaryDir home;
  QFile ini(station.Path("player.ini"));
  if (ini.open(QIODevice::WriteOnly)) ini.write("[Options]\r\nNoCopy=0\r\nShellExt=0\r\n");
  ini.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VALMORA_STATION", station.Folder());
  environment.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
  environment.insert("XDG_DATA_HOME", home.path() + "/data");
  environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    environment.insert("QT_QPA_PLATFORM", "offscreen");

  auto measure = [&](int rows) {
    WriteM3u(station.Path("Profile/Default.m3u"), Rows(rows));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      // The default profile is written back at each exit; the playlist is put back each time.
      WriteM3u(station.Path("Profile/Default.m3u"), Rows(rows));
      times.push_back(ColdStart(program, environment));
    }
    return times;
  };
  const std::vector<double> empty = measure(0);
  const std::vector<double> full = measure(1000);
  std::printf("cold start of %s to the main window answering:\n", qPrintable(program));
  std::printf("  1 000 rows: median %.0f ms, max %.0f ms (target 600 ms)\n", Median(full), Max(full));
  std::printf("  empty playlist: median %.0f ms; 1 000 rows / empty = %.2f\n", Median(empty),
              Median(full) / std::max(1e-6, Median(empty)));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A runtime folder of the benchmark's own: its windows and the players' meet only there.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QStringList args = app.arguments().mid(1);
  QString program = QStringLiteral(VALMORA_BINARY_DIR) + "/tests/frame_player_stub";
  int runs = 5;
  for (int i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--program") program = args[i + 1];
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
  }
  BenchSaveProfile();
  if (QFile::exists(program))
    BenchColdStart(program, runs);
  else
    std::printf("cold start: %s not built\n", qPrintable(program));
  return 0;
}
