// A second start handed over while the running player is still starting, or while it loads a
// profile: the steps let events run (the database's start), and the handed-over verb must not
// run in the middle of them.
#include <gtest/gtest.h>

#include "common/ipc/protocol.h"
#include "player/frame/command_line_block.h"
#include "player/frame/tests/frame_test_support.h"

namespace {

// A window whose start of the search database lets a second start's message in.
class HandOverDuringStartHost : public FakeHost {
 public:
  void RestartSearchDatabase(const QString& file) override {
    FakeHost::RestartSearchDatabase(file);
    if (!frame || !handOver) return;
    handOver = false;
    EXPECT_EQ(frame->HandleWindowMessage(UM_SECOND_START, 0, 0), 1);
  }
  PlayerFrame* frame = nullptr;
  bool handOver = false;
};

using FrameHandOverTest = FrameTest;

TEST_F(FrameHandOverTest, VerbsHandedOverDuringTheStartOrAProfileLoadRunAfterIt) {
  WriteFile("Profile/Default.prf", "[Options]\r\nClose=1\r\n");
  WriteFile("Profile/Default.m3u", "#EXTM3U\r\n/music/kept.mp3\r\n");
  CommandLineBlock block;
  ASSERT_TRUE(block.Open());
  frame->SetCommandLineBlock(&block);
  HandOverDuringStartHost window;
  window.frame = frame.get();
  frame->AttachHost(&window);

  ASSERT_TRUE(block.Write("file", "/music/handed.mp3"));
  window.handOver = true;
  frame->OnFirstShow("list", "/lists/own.m3u");
  // The player comes forward at once; the file goes into Main once its list is back, after the
  // player's own verb.
  const QStringList expected{"front", "restore " + Path("Profile/Default.m3u"), "list /lists/own.m3u",
                             "file /music/handed.mp3"};
  QStringList seen;
  for (const QString& line : window.log)
    if (line == "front" || line.startsWith("restore") || line.startsWith("list") || line.startsWith("file"))
      seen << line;
  EXPECT_EQ(seen, expected);

  // Later, a "profile" handed over while a profile is loading is loaded after it, not inside it.
  WriteFile("Profile/Evening.prf", "[Options]\r\nJVol=40\r\n");
  ASSERT_TRUE(block.Write("profile", "Evening"));
  window.log.clear();
  window.handOver = true;
  frame->LoadProfile(Path("Profile/Default.prf"));
  EXPECT_EQ(LinesStartingWith(window.log, "apply"),
            QStringList({"apply " + Path("Profile/Default.prf"), "apply " + Path("Profile/Evening.prf")}));
  EXPECT_EQ(window.log.indexOf("front"), window.log.indexOf("apply " + Path("Profile/Default.prf")) + 2);
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Evening.prf"));
  EXPECT_EQ(frame->Profile().jVol, 40);
  frame->AttachHost(&host);
}

// A second start's message read after a later start has written the block (the player was
// stalled and the first start gave up) does not take the later start's arguments: they come
// with the later start's own message, and run once.
TEST_F(FrameHandOverTest, AMessageWhoseBlockWasOverwrittenIsIgnored) {
  CommandLineBlock block;
  ASSERT_TRUE(block.Open());
  frame->SetCommandLineBlock(&block);
  ASSERT_TRUE(block.Write("file", "/music/a.mp3"));
  const int64_t first = block.Check();
  ASSERT_TRUE(block.Write("file", "/music/b.mp3"));
  EXPECT_NE(block.Check(), first);
  host.log.clear();
  EXPECT_EQ(frame->HandleWindowMessage(UM_SECOND_START, first, 0), 0);
  EXPECT_EQ(frame->HandleWindowMessage(UM_SECOND_START, block.Check(), 0), 1);
  EXPECT_EQ(LinesStartingWith(host.log, "file"), QStringList({"file /music/b.mp3"}));
}

}  // namespace
