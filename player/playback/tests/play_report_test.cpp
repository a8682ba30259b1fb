// The daily play report and the player's error box.
#include <gtest/gtest.h>

#include <QDir>

#include "player/playback/play_report.h"
#include "player/playback/player_error.h"
#include "player/playback/tests/editing_test_support.h"

namespace {

using namespace editing_test;

// The report is driven without the real clock or the log window: its time comes from now_, and the
// lines it would show collect in log_. Each test gets a fresh station folder.
class PlayReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads now_ at every call, so changing now_ in a test moves the report's clock at
    // once.
    report_.SetClock([this] { return now_; });
    report_.SetLogSink([this](const QString& line) { log_ << line; });
  }
  testsupport::TempStation station_;
  // Two seconds before midnight, so adding three seconds gives 00:00:01 on 2026-03-10.
  QDateTime now_{QDate(2026, 3, 9), QTime(23, 59, 58)};
  // Built from station_, which therefore has to be declared above it.
  PlayReport report_{station_.Folder()};
  QStringList log_;
};

TEST_F(PlayReportTest, LinesGoToTodaysFileAndTheLogListANewFileAtMidnight) {
  QDir(station_.Path("Report")).removeRecursively();
  QDir().mkpath(station_.Path("Report"));
  EXPECT_TRUE(report_.WriteReport("Artist - Song"));
  EXPECT_TRUE(report_.WriteReport("Unable to play! Error code =  2."));  // same second, same time
  now_ = now_.addSecs(3);
  // CR and LF each turn into a space, so "\r\n" leaves two and the entry stays on one line.
  EXPECT_TRUE(report_.WriteReport("Line\r\nbreak"));
  EXPECT_EQ(ReadFile(station_.Path("Report/2026-03-09.txt")),
            "23:59:58    Artist - Song\r\n23:59:58    Unable to play! Error code =  2.\r\n");
  EXPECT_EQ(ReadFile(station_.Path("Report/2026-03-10.txt")), "00:00:01    Line  break\r\n");
  EXPECT_EQ(log_, (QStringList{"23:59:58    Artist - Song", "23:59:58    Unable to play! Error code =  2.",
                               "00:00:01    Line  break"}));
  // At start-up the log list gets today's lines.
  WriteFile(station_.Path("Report/2026-03-10.txt"), ReadFile(station_.Path("Report/2026-03-10.txt")) + "\n\r\n");
  // The blank lines just added to the file are left out.
  EXPECT_EQ(report_.TodayLines(), QStringList{"00:00:01    Line  break"});
}

TEST_F(PlayReportTest, AMissingReportFolderGivesTheErrorLineAndWritesNothing) {
  QDir(station_.Path("Report")).removeRecursively();
  EXPECT_FALSE(report_.WriteReport("Song"));
  EXPECT_FALSE(report_.WriteReport("Song 2"));
  // Two lines for each of the two calls: the error first, then the text, which still reaches the
  // log although the file could not be written.
  ASSERT_EQ(log_.size(), 4);
  const QString file = station_.Path("Report/2026-03-09.txt");
  EXPECT_TRUE(log_[0].startsWith("ERROR: ")) << log_[0].toStdString();
  EXPECT_TRUE(log_[0].endsWith(" (file: " + file + ")"));
  EXPECT_EQ(log_[1], "23:59:58    Song");
  EXPECT_FALSE(QFileInfo::exists(station_.Path("Report")));
  EXPECT_TRUE(report_.TodayLines().isEmpty());
}

TEST(ShowPlayerError, CodeZeroIsSilentAnythingElseShowsTheBox) {
  testsupport::CapturedMessages messages;
  EXPECT_TRUE(ShowPlayerError(0, "/p/Default.hst", "History.SaveToFile (x)"));
  EXPECT_TRUE(messages.messages.isEmpty());
  // The "%1" in the path must come out unchanged, so the text cannot be built by QString::arg
  // calls that would take it for a placeholder.
  EXPECT_FALSE(ShowPlayerError(-1, "/p/%1 Default.hst", "History.SaveToFile (disk full)"));
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(messages.messages[0].caption, "Player: Error");
  EXPECT_EQ(messages.messages[0].text, "Error: -1, \r\nFile: /p/%1 Default.hst\r\nFunc: History.SaveToFile (disk full)");
}

}  // namespace
