// `valmora player` against the real player, two processes on one runtime folder: the player
// offscreen on "No sound" in a station of its own, and the command's verbs run as a script would.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"

namespace {

// What one finished run of the command left behind; both texts are trimmed, so a test can compare
// "2" without the line end.
struct CommandRun {
  // Stays -1 when the command crashed or had to be killed, so neither can pass for an expected 0,
  // 1 or 2.
  int exitCode = -1;
  QString out;
  QString err;
  qint64 elapsedMs = 0;
};

// The test process needs the runtime folder too, not just its children, because StartPlayer looks
// for the player over a bus of its own. The children get their settings through environment_.
class PlayerControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(testsupport::ProgramFile("player")) || !QFile::exists(testsupport::ProgramFile("valmora")))
      GTEST_SKIP() << "player or valmora not built";
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    // Set in this process so that the bus in StartPlayer meets the player in the same folder;
    // TearDown puts the old value back.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
    // The default station for the player and the command alike. StartPlayer can replace it for one
    // player, and --station does so for one command.
    environment_.insert("VALMORA_STATION", station_.Folder());
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    // Data and config go to a temporary home, so the user's own settings neither influence the run
    // nor get changed by it.
    environment_.insert("XDG_DATA_HOME", home_.path() + "/data");
    environment_.insert("XDG_CONFIG_HOME", home_.path() + "/config");
    WriteStationFiles(station_);
  }
  void TearDown() override {
    for (auto& player : players_) {
      // A process held by SIGSTOP does not act on SIGTERM until it is continued. A test that fails
      // between its SIGSTOP and SIGCONT would leave such a player, so SIGCONT goes first; a
      // running player ignores it.
      if (player->state() == QProcess::NotRunning) continue;
      ::kill(static_cast<pid_t>(player->processId()), SIGCONT);
      player->terminate();
      // Up to 10 s for an orderly end, then a forced one.
      if (!player->waitForFinished(10000)) player->kill();
      player->waitForFinished(5000);
    }
    qputenv("XDG_RUNTIME_DIR", saved_);
  }

  // The player plays on "No sound" (no sound card needed), single instance on.
  static void WriteStationFiles(const testsupport::TempStation& station) {
    // The files are complete once the QFile objects close at the end of this function, so call it
    // before StartPlayer.
    QFile system(station.Path("system.ini"));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.write("[Options]\r\nLangDir=EN\r\n[Device]\r\nMainDev=0\r\nSecondDev=0\r\n");
    QFile player(station.Path("player.ini"));
    ASSERT_TRUE(player.open(QIODevice::WriteOnly));
    player.write("[Options]\r\nNoCopy=1\r\nShellExt=0\r\n");
  }
  // Writes a stereo 440 Hz tone to Temp and returns its full path. The default 30 s is what the
  // status test expects back as length_ms 30000. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  QString Tone(const QString& name, double seconds = 30) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, 44100, 2), 44100, 2));
    return path;
  }
  QString List(const QString& name, const QStringList& paths) {
    QList<M3uEntry> entries;
    // The fixed 30 matches the default length of Tone; a tone of another length would need its own
    // value here.
    for (const QString& p : paths) entries << M3uEntry{p, 30, QString(), true};
    const QString path = station_.Path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(M3uToBytes(entries));
    return path;
  }

  // Starts a real player for `station` and waits until it answers its ping.
  QProcess* StartPlayer(const QString& station) {
    // The returned pointer is not an owner: players_ keeps the process until the fixture goes.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = environment_;
    environment.insert("VALMORA_STATION", station);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(testsupport::ProgramFile("player"), {});
    QProcess* player = process.get();
    // Handed over before the wait, so TearDown also ends a player that never answered. The raw
    // pointer stays valid when the vector grows, since only the unique_ptr moves.
    players_.push_back(std::move(process));
    ipc::MessageBus bus;
    for (int i = 0; i < 1000; ++i) {
      // Serves as the pause between polls and as the early way out when the player ends. With 1000
      // rounds of 20 ms the wait is at least 20 s before it gives up.
      if (player->waitForFinished(20)) break;
      // Other programs may have windows on the same bus, so the process id is compared first.
      // Being listed is not enough: the player counts as started when it answers the ping.
      for (const ipc::WindowInfo& info : bus.EnumerateWindows())
        if (info.pid == player->processId() && bus.SendMessage(info.handle, UM_PING) == kPlayerPingAnswer) return player;
    }
    ADD_FAILURE() << "the player did not start";
    return player;
  }

  // Runs the command to its end and returns what it gave. It works in the station folder, which is
  // why a test can pass the bare name "morning.m3u".
  CommandRun Valmora(const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(station_.Folder());
    // Started before the process, so elapsedMs includes the program's own start; that suits lower
    // bounds, while upper bounds need room.
    QElapsedTimer timer;
    timer.start();
    process.start(testsupport::ProgramFile("valmora"), args);
    CommandRun run;
    // A hang becomes a test failure after 30 s, and the caller gets a result whose exit code is
    // still -1.
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "valmora " << args.join(' ').toStdString() << " did not end";
      return run;
    }
    run.elapsedMs = timer.elapsed();
    // exitCode() means nothing after a crash, so a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
  }
  // Takes a fresh snapshot through a new command run, so call it again after a step that changes
  // the player. Output that is not JSON fails the test and gives an empty object.
  QJsonObject Status() {
    const CommandRun run = Valmora({"player", "status"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return json.object();
  }
  // Gives -1 for a JSON null in on_air, which is how the status says that nothing plays; otherwise
  // the row in Main, counted from 0.
  static int OnAirIndex(const QJsonObject& status) {
    return status["on_air"].isNull() ? -1 : status["on_air"].toObject()["index"].toInt();
  }

  QTemporaryDir runtime_;
  QTemporaryDir home_;
  QByteArray saved_;
  testsupport::TempStation station_;
  QProcessEnvironment environment_;
  // Declared last and so destroyed first: the processes go before the temporary folders they work
  // in.
  std::vector<std::unique_ptr<QProcess>> players_;
};

// One long run in which the steps build on each other: Main goes from no rows to two, then to
// three, and the row on air from none to 0 and 1. Moving a step changes the numbers expected after
// it.
TEST_F(PlayerControlTest, StatusTransportLoadAndInsertOnTheRunningPlayer) {
  const CommandRun none = Valmora({"player", "ping"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.contains("no player is running")) << none.err.toStdString();

  const QString a = Tone("Lena Vale - Harbour Lights"), b = Tone("Northern Echo - Open Road");
  const QString news = Tone("News - Headlines");
  QFile profile(station_.Path("Profile/Default.prf"));
  ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
  profile.write("[TimeTable]\r\nScheduleState=1\r\n");
  // Closed by hand so that the profile is on disk before the player starts; its ScheduleState=1 is
  // what schedule_running shows below.
  profile.close();
  StartPlayer(station_.Folder());
  EXPECT_EQ(Valmora({"player", "ping"}).exitCode, 0);

  QJsonObject status = Status();
  EXPECT_TRUE(status["on_air"].isNull());
  EXPECT_EQ(status["main_rows"].toInt(), 0);
  EXPECT_EQ(status["state"].toObject()["current"].toString(), "stop");
  EXPECT_EQ(status["profile"].toString(), "Default");
  EXPECT_TRUE(status["schedule_running"].toBool());
  EXPECT_EQ(status["silence_detector"].toObject()["on"].toBool(), false);

  // A list that cannot be read leaves Main as it is; a relative path is the caller's.
  ASSERT_EQ(Valmora({"player", "load", "morning.m3u"}).exitCode, 1);
  // The name that has just failed now loads, because List puts the file into the command's working
  // folder.
  List("morning.m3u", {a, b});
  const CommandRun load = Valmora({"player", "load", "morning.m3u"});
  ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
  // The command prints the number of rows loaded.
  EXPECT_EQ(load.out, "2");
  const CommandRun missing = Valmora({"player", "load", station_.Path("gone.m3u")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("gone.m3u")) << missing.err.toStdString();
  // Still the two rows of the good load, so the failed one did not empty Main.
  EXPECT_EQ(Status()["main_rows"].toInt(), 2);

  EXPECT_EQ(Valmora({"player", "next"}).exitCode, 1);  // nothing is playing
  ASSERT_EQ(Valmora({"player", "play"}).exitCode, 0);
  status = Status();
  EXPECT_EQ(OnAirIndex(status), 0);
  EXPECT_EQ(status["on_air"].toObject()["file"].toString(), a);
  EXPECT_EQ(status["on_air"].toObject()["length_ms"].toInt(), 30000);
  EXPECT_EQ(status["state"].toObject()["current"].toString(), "play");
  EXPECT_EQ(status["next"].toObject()["index"].toInt(), 1);

  ASSERT_EQ(Valmora({"player", "next"}).exitCode, 0);
  status = Status();
  EXPECT_EQ(OnAirIndex(status), 1);
  EXPECT_EQ(status["on_air"].toObject()["title"].toString(), "Northern Echo - Open Road");
  // Row 1 is the last of the two, so nothing follows it.
  EXPECT_TRUE(status["next"].isNull());

  // The inserted file follows the row on air; --now puts it on air.
  ASSERT_EQ(Valmora({"player", "insert", news}).exitCode, 0);
  status = Status();
  // The row on air keeps index 1 and the news takes index 2, ahead of nothing else.
  EXPECT_EQ(status["main_rows"].toInt(), 3);
  EXPECT_EQ(OnAirIndex(status), 1);
  EXPECT_EQ(status["next"].toObject()["file"].toString(), news);
  ASSERT_EQ(Valmora({"player", "insert", "--now", news}).exitCode, 0);
  // Compared by file because the same news is now in Main twice.
  EXPECT_EQ(Status()["on_air"].toObject()["file"].toString(), news);
  EXPECT_EQ(Valmora({"player", "insert", station_.Path("Temp/none.wav")}).exitCode, 1);

  ASSERT_EQ(Valmora({"player", "stop"}).exitCode, 0);
  EXPECT_TRUE(Status()["on_air"].isNull());
  // An unknown verb gives 2, apart from the 1 of a request that failed.
  EXPECT_EQ(Valmora({"player", "rewind"}).exitCode, 2);
}

TEST_F(PlayerControlTest, AStoppedPlayerMakesTheCommandFailInTimeAndRunsNothingLater) {
  List("morning.m3u", {Tone("Lena Vale - Harbour Lights"), Tone("Northern Echo - Open Road")});
  QProcess* player = StartPlayer(station_.Folder());
  ASSERT_EQ(Valmora({"player", "load", "morning.m3u"}).exitCode, 0);
  ASSERT_EQ(Valmora({"player", "play"}).exitCode, 0);
  // The starting point for the last check: a late "next" would turn this 0 into 1.
  ASSERT_EQ(OnAirIndex(Status()), 0);

  // SIGSTOP freezes the player without ending it, so the command still finds it but gets no
  // answer. That is a different failure from "no player is running".
  ASSERT_EQ(::kill(static_cast<pid_t>(player->processId()), SIGSTOP), 0);
  const CommandRun ping = Valmora({"player", "ping"});
  EXPECT_EQ(ping.exitCode, 1);
  EXPECT_TRUE(ping.err.contains("did not answer within 2 s")) << ping.err.toStdString();
  // The lower bound shows that the command really waited its default 2 s instead of failing at
  // once.
  EXPECT_GE(ping.elapsedMs, 2000);
  // The option takes seconds, so 0.5 means the 500 ms checked below.
  const CommandRun next = Valmora({"player", "next", "--timeout", "0.5"});
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_GE(next.elapsedMs, 500);
  // The bound is the timeout plus the program's own start, far below a hang.
  EXPECT_LT(next.elapsedMs, 10000);
  ASSERT_EQ(::kill(static_cast<pid_t>(player->processId()), SIGCONT), 0);

  // The request the command gave up on is not carried out when the player runs again.
  EXPECT_EQ(Valmora({"player", "ping"}).exitCode, 0);
  // The ping before this shows the player handles messages again. The two waits take about 2.5 s
  // of a 30 s tone, so row 0 has not simply run out.
  EXPECT_EQ(OnAirIndex(Status()), 0);
}

// The player's hidden database answers the script's search; the find list is not touched.
TEST_F(PlayerControlTest, SearchGoesThroughThePlayersHiddenDatabase) {
  // A skip of its own, since the other tests do without this program.
  if (!QFile::exists(testsupport::ProgramFile("Base"))) GTEST_SKIP() << "Base not built";
  Tone("Lena Vale - Harbour Lights");
  Tone("Northern Echo - Open Road");
  // Fills the database before the player starts, so both tones are in it when the search runs.
  const CommandRun scan = Valmora({"scan", station_.Path("Temp"), "--db", station_.Path("Database/Base.dfs")});
  ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
  StartPlayer(station_.Folder());
  // The player starts its database with the profile; it attaches within its 50 polls.
  QString state;
  // Running the status command paces the loop, so it has no sleep. "not running" ends it early,
  // and the ASSERT below then reports that state.
  for (int i = 0; i < 200 && state != "running"; ++i) {
    state = Status()["search_database"].toString();
    if (state == "not running") break;
  }
  ASSERT_EQ(state, "running");

  const CommandRun hits = Valmora({"player", "search", "artist", "northern"});
  ASSERT_EQ(hits.exitCode, 0) << hits.err.toStdString();
  // The same search straight on the file, with the field given as number 1 instead of "artist",
  // serves as the reference.
  const CommandRun direct =
      Valmora({"search", station_.Path("Database/Base.dfs"), "--field", "1", "--text", "northern"});
  ASSERT_EQ(direct.exitCode, 0);
  const QStringList lines = hits.out.split('\n', Qt::SkipEmptyParts);
  // The command prints one JSON object per line; lower-case "northern" finds just the one tone by
  // "Northern Echo".
  ASSERT_EQ(lines.size(), 1) << hits.out.toStdString();
  const QJsonObject hit = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_EQ(hit, QJsonDocument::fromJson(direct.out.toUtf8()).object());
  // Also rules out that the two objects were equal merely because both were empty.
  EXPECT_EQ(hit["file"].toString(), station_.Path("Temp/Northern Echo - Open Road.wav"));

  const CommandRun none = Valmora({"player", "search", "0", "nothing like it"});
  // Finding nothing is a success with empty output; an unknown field name is a usage error with 2.
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_TRUE(none.out.isEmpty());
  EXPECT_EQ(Valmora({"player", "search", "colour", "red"}).exitCode, 2);
}

// Both stations share one runtime folder, so the command can tell the players apart by station
// alone.
TEST_F(PlayerControlTest, APlayerOfAnotherStationDoesNotAnswerForThisOne) {
  testsupport::TempStation other;
  WriteStationFiles(other);
  StartPlayer(other.Folder());
  const CommandRun here = Valmora({"player", "status"});
  EXPECT_EQ(here.exitCode, 1);
  EXPECT_TRUE(here.err.contains("no player is running for the station")) << here.err.toStdString();
  // The option wins over VALMORA_STATION, which still names the fixture's own station.
  const CommandRun there = Valmora({"--station", other.Folder(), "player", "ping"});
  EXPECT_EQ(there.exitCode, 0) << there.err.toStdString();
}

}  // namespace
