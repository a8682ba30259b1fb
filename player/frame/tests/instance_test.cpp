// The single-instance rule with real processes, started twice on one station and one runtime
// folder: the program entry and frame of the player in frame_player_stub (which prints every
// request it gets), and the real player program.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/audio/audio_device.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/ipc/shared_block.h"
#include "player/frame/command_line_block.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/frame/tests/frame_player_stub.h"

namespace {

QString StubProgram() { return QCoreApplication::applicationDirPath() + "/frame_player_stub"; }
QString RealPlayer() { return testsupport::ProgramFile("player"); }

class PlayerProcess {
 public:
  PlayerProcess(const QProcessEnvironment& environment, const QStringList& args, const QString& program = StubProgram()) {
    process_.setProcessEnvironment(environment);
    process_.start(program, args);
  }
  // A player still running is ended as a session end would, so that it releases its blocks.
  ~PlayerProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    Terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // The next line starting with `prefix`; every line read on the way is kept in Lines().
  QByteArray WaitForLine(const QByteArray& prefix) {
    for (;;) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        lines_ << QString::fromUtf8(line);
        if (line.startsWith(prefix)) return line;
      }
      if (!process_.waitForReadyRead(20000)) return QByteArray();
    }
  }
  ipc::WindowHandle WaitUntilReady() { return WaitForLine("ready ").mid(6).toUInt(); }
  bool WaitForExit() {
    if (!process_.waitForFinished(20000)) return false;
    while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine().trimmed());
    return true;
  }
  bool Running() { return !process_.waitForFinished(20); }
  void Terminate() { ::kill(static_cast<pid_t>(process_.processId()), SIGTERM); }
  int ExitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  QByteArray Errors() { return process_.readAllStandardError(); }
  const QStringList& Lines() const { return lines_; }

 private:
  QProcess process_;
  QStringList lines_;
};

class InstanceTest : public ::testing::Test {
 protected:
  // The players' windows (the real player also has its hidden database registered).
  qsizetype PlayerWindows() const {
    qsizetype n = 0;
    for (const ipc::WindowInfo& info : bus_.EnumerateWindows()) n += info.className == kPlayerWindowClass;
    return n;
  }
  void SetUp() override {
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
    environment_.insert("VALMORA_STATION", station_.Folder());
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    environment_.insert("XDG_DATA_HOME", home_.path() + "/data");
    environment_.insert("XDG_CONFIG_HOME", home_.path() + "/config");
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

  void WritePlayerIni(bool noCopy) {
    QFile file(station_.Path("player.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Options]\r\nNoCopy=" + QByteArray(noCopy ? "1" : "0") + "\r\nShellExt=0\r\n");
  }
  // Every line `player` printed up to now.
  QStringList LinesSoFar(PlayerProcess& player, ipc::WindowHandle window) {
    EXPECT_EQ(bus_.SendMessage(window, kStubMarkMessage), 1);
    EXPECT_EQ(player.WaitForLine("mark"), "mark");
    return player.Lines();
  }

  // The real player plays on "No sound", which needs no sound card.
  void WriteNoSoundDevice() {
    QFile file(station_.Path("system.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Options]\r\nLangDir=EN\r\n[Device]\r\nMainDev=0\r\nSecondDev=0\r\n");
  }
  QString Tone(const QString& name) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{2.0, 440, 0.3}}, 44100, 2), 44100, 2));
    return path;
  }
  // Every line of the station's play reports.
  QString ReportText() const {
    QString text;
    for (const QFileInfo& file : QDir(station_.Path("Report")).entryInfoList({"*.txt"}, QDir::Files)) {
      QFile report(file.absoluteFilePath());
      if (report.open(QIODevice::ReadOnly)) text += QString::fromUtf8(report.readAll());
    }
    return text;
  }
  // Until `done` holds, while `player` runs, at most 20 s (Running waits 20 ms).
  template <typename Done>
  static bool WaitWhileRunning(PlayerProcess& player, Done done) {
    for (int i = 0; i < 1000 && !done(); ++i)
      if (!player.Running()) break;
    return done();
  }
  // The real window prints nothing: it is up once it answers the player's ping.
  ipc::WindowHandle WaitForRealPlayer(PlayerProcess& player) {
    ipc::WindowHandle window = 0;
    WaitWhileRunning(player, [&] {
      window = bus_.FindWindow(kPlayerWindowClass);
      return window != 0 && bus_.SendMessage(window, UM_PING) == kPlayerPingAnswer;
    });
    return window;
  }

  QTemporaryDir runtime_;
  QTemporaryDir home_;
  QByteArray saved_;
  testsupport::TempStation station_;
  QProcessEnvironment environment_;
  ipc::MessageBus bus_;
};

TEST_F(InstanceTest, SecondStartHandsItsVerbToTheRunningPlayerAndEnds) {
  WritePlayerIni(true);
  PlayerProcess first(environment_, {});
  const ipc::WindowHandle window = first.WaitUntilReady();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(bus_.FindWindow(kPlayerWindowClass), window);
  EXPECT_EQ(bus_.SendMessage(window, UM_PING), kPlayerPingAnswer);

  PlayerProcess second(environment_, {"file", "/music/Ночной эфир.mp3"});
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_TRUE(second.Lines().filter(QRegularExpression("^ready")).isEmpty());  // no window of its own
  EXPECT_EQ(first.WaitForLine("front"), "front");
  EXPECT_EQ(first.WaitForLine("file"), "file /music/Ночной эфир.mp3");

  // A verb in another case is ignored; an argument too long for the block is not handed over.
  PlayerProcess third(environment_, {"FILE", "/music/other.mp3"});
  ASSERT_TRUE(third.WaitForExit());
  PlayerProcess fourth(environment_, {"file", QString(600, 'a')});
  ASSERT_TRUE(fourth.WaitForExit());
  EXPECT_EQ(fourth.ExitCode(), 0);
  EXPECT_TRUE(fourth.Errors().contains("longer than 512"));
  const QStringList lines = LinesSoFar(first, window);
  EXPECT_EQ(lines.filter(QRegularExpression("^front")).size(), 2);
  EXPECT_EQ(lines.filter(QRegularExpression("^file ")).size(), 1);
  EXPECT_EQ(bus_.EnumerateWindows().size(), 1);

  // SIGTERM: the fresh station's default profile is written and playback stops.
  ASSERT_FALSE(QFile::exists(station_.Path("Profile/Default.prf")));
  first.Terminate();
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_TRUE(first.Lines().contains("stop"));
  EXPECT_TRUE(QFile::exists(station_.Path("Profile/Default.prf")));
  EXPECT_EQ(bus_.FindWindow(kPlayerWindowClass), 0u);

  // The lock went with the process: the next start is a player again.
  PlayerProcess next(environment_, {"list", "/lists/a.m3u"});
  EXPECT_NE(next.WaitUntilReady(), 0u);
  EXPECT_TRUE(next.Lines().contains("list /lists/a.m3u"));
  EXPECT_TRUE(next.Lines().contains("apply " + station_.Path("Profile/Default.prf")));
}

// Without XDG_RUNTIME_DIR another user may have made the fallback folder "valmora-<uid>" in the
// temporary folder first, open to all (or a link to a folder of theirs). It is refused and a
// private one in the user's cache folder is used: the second start still finds the first. With
// no private folder at all the player says it cannot run safely and does not start.
TEST_F(InstanceTest, AFallbackRuntimeFolderOfAnotherUserIsNotUsed) {
  WritePlayerIni(true);
  QTemporaryDir temp;
  const QString taken = temp.path() + "/valmora-" + QString::number(::geteuid());
  QTemporaryDir elsewhere;
  if (::geteuid() == 0) {
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
  } else {
    ASSERT_TRUE(QFile::link(elsewhere.path(), taken));
  }
  QProcessEnvironment environment = environment_;
  environment.remove("XDG_RUNTIME_DIR");
  environment.insert("TMPDIR", temp.path());
  environment.insert("XDG_CACHE_HOME", home_.path() + "/cache");

  PlayerProcess first(environment, {});
  ASSERT_NE(first.WaitUntilReady(), 0u) << first.Errors().toStdString();
  PlayerProcess second(environment, {"file", "/music/x.mp3"});
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_TRUE(second.Lines().filter(QRegularExpression("^ready")).isEmpty());
  EXPECT_EQ(first.WaitForLine("file"), "file /music/x.mp3");
  EXPECT_TRUE(QDir(taken).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  first.Terminate();
  ASSERT_TRUE(first.WaitForExit());

  // The cache folder's one taken too (a link): no private folder is left.
  const QString cacheFolder = home_.path() + "/cache/valmora";
  ASSERT_TRUE(QDir(cacheFolder).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(cacheFolder));
  ASSERT_TRUE(QFile::link(elsewhere.path(), cacheFolder + "/runtime-" + QSysInfo::machineHostName() + "-" +
                                               QString::number(::geteuid())));
  PlayerProcess refused(environment, {});
  ASSERT_TRUE(refused.WaitForExit());
  EXPECT_NE(refused.ExitCode(), 0);
  EXPECT_TRUE(refused.Lines().filter(QRegularExpression("^ready")).isEmpty());
  EXPECT_TRUE(refused.Errors().contains("cannot make sure it runs only once")) << refused.Errors().toStdString();
}

TEST_F(InstanceTest, WithNoCopyOffBothPlayersRun) {
  WritePlayerIni(false);
  PlayerProcess first(environment_, {});
  const ipc::WindowHandle firstWindow = first.WaitUntilReady();
  PlayerProcess second(environment_, {"file", "/music/x.mp3"});
  const ipc::WindowHandle secondWindow = second.WaitUntilReady();
  ASSERT_NE(firstWindow, 0u);
  ASSERT_NE(secondWindow, 0u);
  EXPECT_NE(firstWindow, secondWindow);
  EXPECT_TRUE(second.Lines().contains("file /music/x.mp3"));
  const QStringList lines = LinesSoFar(first, firstWindow);
  EXPECT_TRUE(lines.filter(QRegularExpression("^front")).isEmpty());
  EXPECT_TRUE(lines.filter(QRegularExpression("^file ")).isEmpty());
  EXPECT_EQ(bus_.EnumerateWindows().size(), 2);
  first.Terminate();
  second.Terminate();
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(second.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(second.ExitCode(), 0);
  // Ending together, the two still remove the command-line block they shared.
  const int block = ::shm_open(ipc::SharedBlock::SystemName(CommandLineBlock::kName).constData(), O_RDONLY, 0);
  EXPECT_LT(block, 0);
  if (block >= 0) ::close(block);
}

// The real player: a second start's "file" is appended to the running player's Main and played
// (its start is in the play report before the second start ends, as the hand-over waits for
// it); a verb in another case is ignored; SIGTERM saves the list beside the default profile.
TEST_F(InstanceTest, RealPlayerAppendsAndPlaysTheSecondStartsFile) {
  if (!QFile::exists(RealPlayer())) GTEST_SKIP() << "player not built";
  WritePlayerIni(true);
  WriteNoSoundDevice();
  const QString track = Tone("Lena Vale - Harbour Lights");
  const QString other = Tone("Northern Echo - Open Road");
  PlayerProcess first(environment_, {}, RealPlayer());
  const ipc::WindowHandle window = WaitForRealPlayer(first);
  ASSERT_NE(window, 0u);

  PlayerProcess second(environment_, {"file", track}, RealPlayer());
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_EQ(PlayerWindows(), 1);
  EXPECT_TRUE(ReportText().contains("Lena Vale - Harbour Lights")) << ReportText().toStdString();
  PlayerProcess third(environment_, {"FILE", other}, RealPlayer());
  ASSERT_TRUE(third.WaitForExit());
  EXPECT_EQ(bus_.SendMessage(window, UM_PING), kPlayerPingAnswer);

  first.Terminate();
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_TRUE(QFile::exists(station_.Path("Profile/Default.prf")));
  const QList<M3uEntry> main = ReadM3u(station_.Path("Profile/Default.m3u"));
  ASSERT_EQ(main.size(), 1);
  EXPECT_EQ(main.at(0).path, track);
  EXPECT_FALSE(ReportText().contains("Open Road"));
}

TEST_F(InstanceTest, RealPlayersRunSideBySideWithNoCopyOff) {
  if (!QFile::exists(RealPlayer())) GTEST_SKIP() << "player not built";
  WritePlayerIni(false);
  WriteNoSoundDevice();
  const QString track = Tone("Lena Vale - Harbour Lights");
  PlayerProcess first(environment_, {}, RealPlayer());
  ASSERT_NE(WaitForRealPlayer(first), 0u);
  PlayerProcess second(environment_, {"file", track}, RealPlayer());
  // The second plays its own file.
  EXPECT_TRUE(WaitWhileRunning(second, [&] { return ReportText().contains("Harbour Lights"); }));
  EXPECT_EQ(PlayerWindows(), 2);
  EXPECT_TRUE(second.Running());
  first.Terminate();
  second.Terminate();
  EXPECT_TRUE(first.WaitForExit());
  EXPECT_TRUE(second.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(second.ExitCode(), 0);
}

// Two stations on one machine are two channels: a player started for another station folder is
// another instance, and a second start hands over to the player of its own station, whichever
// registered last.
TEST_F(InstanceTest, EachStationFolderHasItsOwnPlayer) {
  WritePlayerIni(true);
  QTemporaryDir otherFolder;
  ASSERT_TRUE(QDir().mkpath(otherFolder.path() + "/Profile"));
  QFile otherIni(otherFolder.path() + "/player.ini");
  ASSERT_TRUE(otherIni.open(QIODevice::WriteOnly));
  otherIni.write("[Options]\r\nNoCopy=1\r\nShellExt=0\r\n");
  otherIni.close();
  QProcessEnvironment other = environment_;
  other.insert("VALMORA_STATION", otherFolder.path());

  PlayerProcess first(environment_, {});
  const ipc::WindowHandle firstWindow = first.WaitUntilReady();
  PlayerProcess channel2(other, {"file", "/music/channel2.mp3"});
  const ipc::WindowHandle secondWindow = channel2.WaitUntilReady();
  ASSERT_NE(firstWindow, 0u);
  ASSERT_NE(secondWindow, 0u);
  EXPECT_TRUE(channel2.Lines().contains("file /music/channel2.mp3"));

  PlayerProcess toFirst(environment_, {"file", "/music/one.mp3"});
  ASSERT_TRUE(toFirst.WaitForExit());
  PlayerProcess toSecond(other, {"file", "/music/two.mp3"});
  ASSERT_TRUE(toSecond.WaitForExit());
  const QStringList firstLines = LinesSoFar(first, firstWindow);
  const QStringList secondLines = LinesSoFar(channel2, secondWindow);
  EXPECT_EQ(firstLines.filter(QRegularExpression("^file ")), QStringList{"file /music/one.mp3"});
  EXPECT_EQ(secondLines.filter(QRegularExpression("^file ")),
            (QStringList{"file /music/channel2.mp3", "file /music/two.mp3"}));
  EXPECT_EQ(bus_.EnumerateWindows().size(), 2);
}

// On a machine without a sound card (or without a JACK server) the player says so in one line;
// PortAudio's probing of ALSA and JACK leaves nothing on standard error, and no JACK server is
// started.
TEST_F(InstanceTest, RealPlayerWithoutASoundCardSaysItInOneLine) {
  if (!QFile::exists(RealPlayer())) GTEST_SKIP() << "player not built";
  WritePlayerIni(true);
  PlayerProcess player(environment_, {}, RealPlayer());
  ASSERT_NE(WaitForRealPlayer(player), 0u);
  player.Terminate();
  ASSERT_TRUE(player.WaitForExit());
  const QString errors = QString::fromUtf8(player.Errors());
  EXPECT_FALSE(errors.contains("ALSA lib")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("jack", Qt::CaseInsensitive)) << errors.toStdString();
  EXPECT_FALSE(errors.contains("does not exist")) << errors.toStdString();
  if (!audio::GetDeviceInfo(1).exists) {
    EXPECT_EQ(errors.count("no sound card found: playing on \"No sound\"\n"), 1) << errors.toStdString();
  }
}

}  // namespace
