// The frame around the main window: command-line verbs, the close rules, the end of the
// session, the running player's side of a second start, the progress operations and the texts
// of the status line.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/ipc/protocol.h"
#include "common/settings/ini_file.h"
#include "player/frame/command_line_block.h"
#include "player/frame/progress_operation.h"
#include "player/frame/progress_window.h"
#include "player/frame/session_end.h"
#include "player/frame/status_line.h"
#include "player/frame/tests/frame_test_support.h"

namespace {

using FrameCommandTest = FrameTest;

// The host's whole log is compared, so an empty list proves that a verb in the wrong case, an
// unknown verb or a missing argument led to no request at all. "profile" takes a bare name,
// resolves it to Profile/Evening.prf in the station and must apply it before the search database
// is started.
TEST_F(FrameCommandTest, VerbsCompareWithCase) {
  WriteFile("Profile/Evening.prf", "[Options]\r\nClose=0\r\n");
  struct Case {
    QString verb, argument;
    QStringList expected;
  } cases[] = {
      {"file", "/music/a b.mp3", {"file /music/a b.mp3"}},
      {"list", "/lists/evening.m3u", {"list /lists/evening.m3u"}},
      {"profile", "Evening", {"apply " + Path("Profile/Evening.prf"), "database " + Path("Database/Base.dfs")}},
      {"FILE", "/music/a.mp3", {}},
      {"List", "/lists/x.m3u", {}},
      {"Profile", "Evening", {}},
      {"file", "", {}},
      {"", "", {}},
      {"play", "now", {}},
  };
  for (const Case& c : cases) {
    host.log.clear();
    frame->HandleCommand(c.verb, c.argument);
    EXPECT_EQ(host.log, c.expected) << c.verb.toStdString();
  }
}

// The hand-over is played inside one process: the block is filled as a second start would fill it,
// then the message goes straight to the frame. Bringing the window forward must come before the
// verb.
TEST_F(FrameCommandTest, SecondStartBringsThePlayerForwardAndRunsTheVerb) {
  CommandLineBlock block;
  ASSERT_TRUE(block.Open());
  frame->SetCommandLineBlock(&block);
  ASSERT_TRUE(block.Write("file", "/music/Ёлка.mp3"));
  EXPECT_EQ(frame->HandleWindowMessage(UM_SECOND_START, 0, 0), 1);
  EXPECT_EQ(host.log, QStringList({"front", "file /music/Ёлка.mp3"}));
  EXPECT_EQ(frame->HandleWindowMessage(UM_PING, 0, 0), kPlayerPingAnswer);
  EXPECT_NE(kPlayerPingAnswer, kGeneratorPingAnswer);

  // Arguments that do not fit the block are refused whole rather than cut.
  EXPECT_TRUE(CommandLineBlock::Fits(QString(512, 'a')));
  EXPECT_FALSE(CommandLineBlock::Fits(QString(513, 'a')));
  // The limit is in encoded bytes, not characters: 300 letters of two bytes each need 600 bytes,
  // though a check of the string's length would let them through.
  EXPECT_FALSE(CommandLineBlock::Fits(QString(300, QChar(0x0451))));  // 600 bytes in UTF-8
  EXPECT_FALSE(block.Write("file", QString(600, 'x')));
  // A refused write leaves the block as it was, so the earlier argument can still be read.
  EXPECT_EQ(block.Read(), std::make_pair(QString("file"), QString("/music/Ёлка.mp3")));
  EXPECT_EQ(HandOverToRunningPlayer(bus, block, "file", QString(600, 'x'), 0), HandOverResult::ArgumentTooLong);
}

// A main window whose close requests go through the frame's handling of its close events.
class WidgetHost : public QWidget, public FakeHost {
 public:
  // FakeHost only logs the request. The real close() is needed to raise a close event, which
  // reaches the frame because the window is also passed to AttachHost.
  void CloseMainWindow() override {
    FakeHost::CloseMainWindow();
    close();
  }
};

TEST_F(FrameCommandTest, CloseBoxMinimisesWithClose0AndTheExitCommandSaves) {
  WriteFile("Profile/Default.prf", "[Options]\r\nClose=0\r\nVolume=300\r\n");
  WidgetHost window;
  frame->AttachHost(&window, &window);
  window.show();
  frame->OnFirstShow(QString(), QString());
  // With the file gone, finding it again later proves a save. Volume 300 can then only come from
  // what the frame loaded, since this host holds no state to gather.
  QFile::remove(Path("Profile/Default.prf"));

  window.close();  // the close box
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.log.contains("tray"));
  EXPECT_FALSE(QFile::exists(Path("Profile/Default.prf")));
  EXPECT_FALSE(frame->Closed());

  window.log.clear();
  // Close is still 0 here, so the window may go only because the exit was asked for explicitly.
  // The log fixes the order: close request, preparations, Main made active, and playback stopped
  // last.
  frame->ExitCommand();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(frame->Closed());
  EXPECT_EQ(IniFile(Path("Profile/Default.prf")).ReadInteger("Options", "Volume", 0), 300);
  EXPECT_EQ(window.log.first(), "close-window");
  EXPECT_EQ(window.log[1], "prepare-close");
  EXPECT_EQ(window.log[2], "main-active");
  EXPECT_EQ(window.log.last(), "stop");
  // The local window is destroyed before the fixture's frame, so the frame hears of it first.
  frame->OnDestroyed();
}

TEST_F(FrameCommandTest, CloseBoxExitsWithClose1) {
  WidgetHost window;
  frame->AttachHost(&window, &window);
  window.show();
  frame->OnFirstShow(QString(), QString());
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(frame->Closed());
  EXPECT_TRUE(QFile::exists(Path("Profile/Default.prf")));
  frame->OnDestroyed();
}

TEST_F(FrameCommandTest, SigtermSavesTheDefaultProfileAndStopsAtOnce) {
  WriteFile("Profile/Default.prf", "[Options]\r\nClose=0\r\nVolume=300\r\n");
  frame->OnFirstShow(QString(), QString());
  QFile::remove(Path("Profile/Default.prf"));
  // The watcher must exist before the raise: by default SIGTERM would end the test process itself.
  SessionEndWatcher watcher;
  QObject::connect(&watcher, &SessionEndWatcher::ending, frame.get(), &PlayerFrame::EndSession);
  bool ended = false;
  QObject::connect(frame.get(), &PlayerFrame::mainWindowClosed, [&] { ended = true; });
  host.log.clear();

  ASSERT_EQ(::raise(SIGTERM), 0);
  // The signal arrives through the event loop: wait for it as it comes (a generous bound).
  QElapsedTimer waited;
  waited.start();
  while (!ended && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  ASSERT_TRUE(ended);
  // "Close" 0 does not keep a session that ends.
  EXPECT_TRUE(frame->ExitRequested());
  EXPECT_EQ(IniFile(Path("Profile/Default.prf")).ReadInteger("Options", "Volume", 0), 300);
  EXPECT_EQ(host.log.last(), "stop");
  EXPECT_EQ(LinesStartingWith(host.log, "stop").size(), 1);
  frame->EndSession();  // a second signal changes nothing
  EXPECT_EQ(LinesStartingWith(host.log, "stop").size(), 1);
}

// Until OnFirstShow has loaded the profile the frame holds none of its values, so a save now would
// replace Volume=300. Playback must still be stopped.
TEST_F(FrameCommandTest, EndBeforeTheProfileIsLoadedDoesNotOverwriteIt) {
  WriteFile("Profile/Default.prf", "[Options]\r\nVolume=300\r\n");
  frame->EndSession();
  EXPECT_EQ(ReadFile("Profile/Default.prf"), "[Options]\r\nVolume=300\r\n");
  EXPECT_EQ(host.log.last(), "stop");
}

TEST(ProgressOperation, ShowStepHideAndCancel) {
  ProgressOperation progress;
  qint64 now = 1000;
  int pumps = 0;
  progress.SetClock([&] { return now; });
  progress.SetEventPump([&] { ++pumps; });

  // A cancel left from before must not reach the next operation: Show clears it.
  progress.Cancel();
  progress.Show("Adding folder");
  EXPECT_TRUE(progress.Visible());
  EXPECT_FALSE(progress.Cancelled());
  EXPECT_EQ(progress.Position(), 0);
  EXPECT_EQ(progress.Detail(), "Press ESC to cancel");
  // The clock counts milliseconds: 3723000 is 3600000 + 120000 + 3000, that is 1:02:03.
  now += 3723000;
  progress.Step(40, "/music/rock");
  EXPECT_EQ(progress.Position(), 40);
  EXPECT_EQ(progress.ElapsedText(), "1:02:03");
  // A negative position keeps the last one, here 40, while 250 is cut to 100.
  progress.Step(-1, "");
  EXPECT_EQ(progress.Position(), 40);
  progress.Step(250, "");
  EXPECT_EQ(progress.Position(), 100);

  TProgressForm window(progress);
  QCoreApplication::processEvents();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &escape);
  EXPECT_TRUE(progress.Cancelled());
  progress.Hide();
  EXPECT_FALSE(progress.Visible());
  // Show, three Steps and Hide make five; neither the early Cancel nor Escape adds one.
  EXPECT_EQ(pumps, 5);  // every operation lets pending events run
}

TEST(StatusLine, PanelTextsAndCaption) {
  const StatusTexts texts;
  EXPECT_EQ(PriorityPanelText(texts, 2), "Приоритет: High");
  EXPECT_EQ(DetectorPanelText(texts, true), "Детектор тишины: Bкл");
  EXPECT_EQ(DetectorPanelText(texts, false), "Детектор тишины: Bыкл");
  EXPECT_EQ(CpuPanelText(3.14), "3.1%");
  EXPECT_EQ(MemoryPanelText(42.6), "43%");
  EXPECT_EQ(ClockText(QTime(7, 5, 9)), "07:05:09");
  // Use is whatever is not available: (8000 - 2000) / 8000 is 75%. MemFree must not be taken
  // instead, as it would give almost 100%, and without MemAvailable there is no result.
  EXPECT_EQ(MemoryUseFromMeminfo("MemTotal:  8000 kB\nMemFree: 1 kB\nMemAvailable: 2000 kB\n").value_or(-1), 75.0);
  EXPECT_FALSE(MemoryUseFromMeminfo("MemTotal: 8000 kB\n"));
  EXPECT_EQ(MainWindowCaption("Valmora (0.1.0)", ""), "Valmora (0.1.0) - noname");
  EXPECT_EQ(MainWindowCaption("Valmora (0.1.0)", "/lists/Morning show.m3u"), "Valmora (0.1.0) - Morning show.m3u");
}

}  // namespace
