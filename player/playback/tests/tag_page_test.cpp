// The tag page's logic on MP3 files with an ID3v1 tag: what it shows, what Save writes, and the
// row refreshed after it.
#include <gtest/gtest.h>

#include "player/playback/playlist_model.h"
#include "player/playback/tag_page_model.h"
#include "player/playback/tests/editing_test_support.h"

namespace {

using namespace editing_test;

class TagPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    path_ = station_.Path("Temp/song.mp3");
    if (!WriteTaggedMp3(path_, "  Artist\x01", "Title  ")) GTEST_SKIP() << "lame not installed";
  }
  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  QString path_;
};

TEST_F(TagPageTest, ShowsTheTrimmedTextsTheGenreAndTheStreamLine) {
  const TagPageValues v = ReadTagPage(path_);
  EXPECT_EQ(v.path, path_);
  EXPECT_EQ(v.title, "Title");
  EXPECT_EQ(v.artist, "Artist");
  EXPECT_EQ(v.genre, "Other");
  EXPECT_TRUE(v.tag);
  EXPECT_TRUE(v.description.contains("kbit")) << v.description.toStdString();
  EXPECT_EQ(TagPageGenres().size(), 149);
  EXPECT_EQ(TagPageGenres().first(), "<none>");

  const TagPageValues none = ReadTagPage(QString());
  EXPECT_TRUE(none.path.isEmpty() && none.title.isEmpty() && none.genre.isEmpty() && !none.tag);
}

TEST_F(TagPageTest, SaveClearsEmptiedFieldsSetsTheGenreAndRefreshesTheRow) {
  PlaylistModel list(PlaylistModel::Kind::Main);
  list.AppendRow(Row("stale", path_, "??:??"));
  TagPageValues v = ReadTagPage(path_);
  v.title.clear();  // saved as one space, so the stored title is cleared, not kept
  v.artist = "New Artist";
  v.genre = "Blues";
  ASSERT_TRUE(SaveTagPage(v, 1));  // the first genre after "<none>"
  RefreshRowFromFile(list, 0, path_);
  const TagPageValues back = ReadTagPage(path_);
  EXPECT_EQ(back.title, "");
  EXPECT_EQ(back.artist, "New Artist");
  EXPECT_EQ(back.genre, "Blues");
  EXPECT_EQ(list.Row(0).DisplayName(), "New Artist");
  EXPECT_EQ(list.Row(0).Duration(), "00:01");

  // "<none>": genre byte 255, which has no name.
  ASSERT_TRUE(SaveTagPage(back, 0));
  EXPECT_EQ(ReadTagPage(path_).genre, "");

  // Without "Tag" the ID3v1 tag is removed: the file is 128 bytes shorter and the row shows
  // the file name.
  const qint64 size = QFileInfo(path_).size();
  TagPageValues untagged = back;
  untagged.tag = false;
  ASSERT_TRUE(SaveTagPage(untagged, 0));
  EXPECT_EQ(QFileInfo(path_).size(), size - 128);
  RefreshRowFromFile(list, 0, path_);
  EXPECT_EQ(list.Row(0).DisplayName(), "song");

  // A playlist is never written; a row that changed meanwhile is left alone.
  TagPageValues playlist = back;
  playlist.path = station_.Path("Temp/list.m3u");
  WriteFile(playlist.path, "#EXTM3U\r\n");
  EXPECT_FALSE(SaveTagPage(playlist, 0));
  EXPECT_EQ(ReadFile(playlist.path), "#EXTM3U\r\n");
  RefreshRowFromFile(list, 0, "/elsewhere.mp3");
  EXPECT_EQ(list.Row(0).DisplayName(), "song");
  EXPECT_TRUE(messages_.messages.isEmpty());
}

}  // namespace
