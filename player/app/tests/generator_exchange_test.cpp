// "Плейлист → Создать..." (Ctrl+G): the generator found by its ping or started and polled for in
// simulated time, the message when none appears; and the whole exchange with a real Weaver
// process: the player starts it, Weaver generates from a fixture catalogue and sends the list,
// and the player's Main holds the generated rows.
#include <signal.h>

#include <QAction>
#include <QElapsedTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "common/audio/audio_device.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_launcher.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "database/catalogue/catalogue_file.h"
#include "player/app/main_window.h"
#include "player/frame/generator_start.h"
#include "player/frame/player_frame.h"

namespace {

class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GuiApplication();
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }
  QTemporaryDir runtime_;
  QByteArray saved_;
};

// --- the starter in simulated time ---------------------------------------------------------------

class GeneratorStarterTest : public RuntimeFolder {
 protected:
  // A generator window of this process answering with `pingAnswer` and recording its hellos.
  ipc::WindowHandle FakeGenerator(int64_t pingAnswer) {
    return bus.RegisterWindow(kGeneratorWindowClass, "Playlist generator ()", [this, pingAnswer](uint32_t m, int64_t w, int64_t l) {
      if (m == UM_PING) return pingAnswer;
      if (m == UM_HELLO) hellos << QString("%1 %2").arg(w).arg(l);
      return int64_t{0};
    });
  }
  void Launched(std::function<void()> onLaunch = {}) {
    starter.SetLauncher([this, onLaunch](const QString& program, const QStringList& args, QString*) {
      launches << program + " " + args.join(' ');
      if (onLaunch) onLaunch();
      return true;
    });
  }

  ipc::MessageBus bus;
  GeneratorStarter starter{bus};
  testsupport::CapturedMessages messages;
  QStringList launches;
  QStringList hellos;
};

TEST_F(GeneratorStarterTest, ARunningGeneratorIsGreetedAndNothingStarts) {
  starter.SetPlayerWindow(901);
  Launched();
  const ipc::WindowHandle generator = FakeGenerator(kGeneratorPingAnswer);
  starter.Start("/station/Database/Base.dfs");
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_FALSE(starter.Starting());
  EXPECT_EQ(hellos, QStringList{"901 23"});
  EXPECT_EQ(starter.GeneratorWindow(), generator);
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(GeneratorStarterTest, AStartedGeneratorIsPolledForAndGreeted) {
  starter.SetPlayerWindow(902);
  // A window of that class whose ping answer is not the generator's is not a running generator.
  const ipc::WindowHandle foreign = FakeGenerator(0);
  Launched();
  starter.Start("/station/Database/Base.dfs");
  EXPECT_EQ(launches, QStringList{"Weaver /station/Database/Base.dfs"});
  EXPECT_TRUE(starter.Starting());
  bus.UnregisterWindow(foreign);
  starter.Start("/station/Database/Base.dfs");  // a second command while waiting starts nothing
  EXPECT_EQ(launches.size(), 1);
  starter.PollTick();
  starter.PollTick();
  EXPECT_TRUE(starter.Starting());
  EXPECT_TRUE(hellos.isEmpty());
  const ipc::WindowHandle generator = FakeGenerator(kGeneratorPingAnswer);
  starter.PollTick();
  EXPECT_FALSE(starter.Starting());
  EXPECT_EQ(hellos, QStringList{"902 23"});
  EXPECT_EQ(starter.GeneratorWindow(), generator);
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(GeneratorStarterTest, NoWindowWithinFiftyPollsGivesTheMessage) {
  Launched();
  bool found = true;
  QObject::connect(&starter, &GeneratorStarter::finished, [&](bool f) { found = f; });
  starter.Start("/db.dfs");
  for (int i = 0; i < GeneratorStarter::kPollTries - 1; ++i) starter.PollTick();
  EXPECT_TRUE(starter.Starting());
  EXPECT_TRUE(messages.messages.isEmpty());
  starter.PollTick();
  EXPECT_FALSE(starter.Starting());
  EXPECT_FALSE(found);
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Valmora");
  EXPECT_EQ(messages.messages[0].text, "Ошибка: генератор не запущен!");
  EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);

  // A program that cannot be started says so at once.
  starter.SetLauncher([](const QString&, const QStringList&, QString* error) {
    *error = "not found";
    return false;
  });
  starter.Start("/db.dfs");
  EXPECT_FALSE(starter.Starting());
  EXPECT_EQ(messages.messages.size(), 2);
}

// --- the player and a real Weaver --------------------------------------------------------------------

class GeneratorExchangeTest : public RuntimeFolder {
 protected:
  void SetUp() override {
    RuntimeFolder::SetUp();
    audio::SetOfflineRendering(true);
    qputenv("VALMORA_WEAVER_SCRIPT", "generate,send");
  }
  void TearDown() override {
    if (weaver_.state() != QProcess::NotRunning) {
      weaver_.kill();
      weaver_.waitForFinished(5000);
    }
    window_.reset();
    if (frame_) frame_->OnDestroyed();
    frame_.reset();
    audio::FreeAll();
    qunsetenv("VALMORA_WEAVER_SCRIPT");
    RuntimeFolder::TearDown();
  }
  // Runs the event loop until `done` or 20 s.
  bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  ipc::MessageBus bus_;
  std::unique_ptr<PlayerFrame> frame_;
  std::unique_ptr<TForm1> window_;
  QProcess weaver_;
};

TEST_F(GeneratorExchangeTest, PlayerStartsWeaverWhichGeneratesAndSendsAndMainHoldsTheRows) {
  // A catalogue of five one-second tones and a default template for three tracks.
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < 5; ++i) {
    const QString file = station_.Path(QString("Temp/tone%1.wav").arg(i));
    ASSERT_TRUE(testsupport::WriteWav(file, testsupport::MakeTone({{1.0, 300.0 + 50 * i, 0.3}}, 44100, 2), 44100, 2));
    CatalogueRecord r;
    r.Clear();
    r.artist.Set("Artist " + QByteArray::number(i));
    r.title.Set("Tone " + QByteArray::number(i));
    r.file.Set(file.toUtf8());
    r.duration = 1000;
    records.push_back(r);
  }
  QDir().mkpath(station_.Path("Database"));
  ASSERT_TRUE(WriteCatalogueFile(station_.Path("Database/Base.dfs"), records));
  QDir().mkpath(station_.Path("Presets/Generator"));
  QFile preset(station_.Path("Presets/Generator/default.prs.1"));
  ASSERT_TRUE(preset.open(QIODevice::WriteOnly));
  preset.write("[Step1]\r\nType=1\r\nCount=3\r\n[Step2]\r\nDontRepeat=1\r\n");
  preset.close();

  PlayerStartupSettings startup;
  startup.shellExt = false;
  frame_ = std::make_unique<PlayerFrame>(startup, &bus_);
  frame_->SearchDatabase().SetProgramName(station_.Path("no-such-Base"));
  frame_->ReadMainWindowSettings(QStringLiteral("en_US"));
  window_ = std::make_unique<TForm1>(*frame_, TForm1::Options{false});
  frame_->AttachHost(window_.get(), window_.get());
  window_->show();
  frame_->OnFirstShow(QString(), QString());
  window_->MainList().Clear();

  // The real Weaver, started the way the player starts it but as a child, so the test can end it.
  QStringList launched;
  frame_->Generator().SetProgramName(QStringLiteral(VALMORA_WEAVER_PROGRAM));
  frame_->Generator().SetLauncher([this, &launched](const QString& program, const QStringList& args, QString*) {
    launched << args;
    PrepareSuiteProgram(weaver_, program, args);
    weaver_.start();
    return weaver_.waitForStarted(10000);
  });
  QAction* create = window_->findChild<QAction*>("StartGeneratorAction");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  create->trigger();
  EXPECT_EQ(launched, QStringList{station_.Path("Database/Base.dfs")});

  ASSERT_TRUE(WaitFor([&] { return window_->MainList().Count() == 3; }))
      << weaver_.readAllStandardOutput().toStdString() << weaver_.readAllStandardError().toStdString();
  const QList<M3uEntry> sent = ReadM3u(station_.Path("Temp/Stack.m3u"));
  ASSERT_EQ(sent.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window_->MainList().Row(i).Path(), sent[i].path) << i;

  // "Создать..." again: the running generator answers the ping (the answer comes from the event
  // loop) and nothing new starts.
  create->trigger();
  ASSERT_TRUE(WaitFor([&] { return !frame_->Generator().Starting(); }));
  EXPECT_EQ(launched.size(), 1);

  // The generator lives until it is closed.
  bus_.SendMessage(frame_->Generator().GeneratorWindow(), UM_CLOSE);
  EXPECT_TRUE(weaver_.waitForFinished(10000));
  EXPECT_EQ(weaver_.exitCode(), 0);
}

// A generator that hangs (here stopped) is pinged without holding the player: its timers go on
// while the answer is awaited, and the answer the generator gives once it runs again is taken as
// before (it is greeted and nothing new starts).
TEST_F(GeneratorExchangeTest, AStoppedGeneratorDoesNotHoldThePlayersTimers) {
  QDir().mkpath(station_.Path("Database"));
  const QString database = station_.Path("Database/Base.dfs");
  ASSERT_TRUE(WriteCatalogueFile(database, {}));
  qunsetenv("VALMORA_WEAVER_SCRIPT");
  PrepareSuiteProgram(weaver_, QStringLiteral(VALMORA_WEAVER_PROGRAM), {database});
  weaver_.start();
  ASSERT_TRUE(weaver_.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return bus_.FindWindow(kGeneratorWindowClass) != 0; }))
      << weaver_.readAllStandardError().toStdString();
  const ipc::WindowHandle generator = bus_.FindWindow(kGeneratorWindowClass);
  const auto pid = static_cast<pid_t>(weaver_.processId());
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  const auto stopped = [pid] {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "T";
  };
  ASSERT_TRUE(WaitFor(stopped));

  // The wait for the answer must outlast the test's own steps on a slow machine.
  bus_.SetSendTimeout(60000);
  GeneratorStarter starter(bus_);
  starter.SetPlayerWindow(903);
  QStringList launches;
  starter.SetLauncher([&](const QString& program, const QStringList&, QString*) {
    launches << program;
    return true;
  });
  bool found = false;
  QObject::connect(&starter, &GeneratorStarter::finished, [&](bool f) { found = f; });
  int ticks = 0;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  starter.Start(database);
  EXPECT_TRUE(starter.Starting());
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }));
  EXPECT_TRUE(starter.Starting());
  EXPECT_FALSE(found);
  EXPECT_EQ(bus_.PendingSends(), 1u);
  // A send with a short timeout gives 0 when it runs out, as a waiting send would.
  int64_t answer = -1;
  bus_.SendMessageAsync(generator, UM_PING, 0, 0, 30, [&](int64_t result) { answer = result; });
  ASSERT_TRUE(WaitFor([&] { return answer != -1; }));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(bus_.PendingSends(), 1u);

  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(WaitFor([&] { return found; }));
  EXPECT_FALSE(starter.Starting());
  EXPECT_TRUE(launches.isEmpty());
  EXPECT_EQ(starter.GeneratorWindow(), generator);
  EXPECT_TRUE(WaitFor([&] { return bus_.PendingSends() == 0; }));  // the greeting was answered too
}

}  // namespace
