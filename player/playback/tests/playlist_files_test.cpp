// Playlist files: M3U files written elsewhere load without surprises, a list saves in the
// dialect and loads back, pipes never make a load wait, the recent-playlists list.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "player/playback/playlist_files.h"
#include "player/playback/playlist_model.h"
#include "player/playback/tests/editing_test_support.h"

namespace {

using namespace editing_test;

class PlaylistFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
  QString Path(const QString& relative) const { return station_.Path(relative); }
  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
};

TEST_F(PlaylistFilesTest, ForeignM3uFilesLoadEveryEntryAndFillWhatTheFileCannotGive) {
  WriteTaggedWav(Path("lists/music/tagged.wav"), 1.0, "Artist", "Title");
  WriteTaggedWav(Path("lists/music/plain.wav"), 2.0);
  // A byte-order mark, CR LF and LF mixed, blank lines, "\" in a relative path, Windows drive
  // and network paths, "#EXTINF:" lines without a comma or a number, no final line end.
  const QByteArray m3u =
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXTINF:99,Ignored For A Readable File\r\n"
      "music\\tagged.wav\r\n"
      "\r\n"
      "#EXTINF:7,Plain\n" +
      Path("lists/music/plain.wav").toUtf8() +
      "\n"
      "#EXTINF:200,Gone Song\r\n"
      "gone/missing.mp3\r\n"
      "#EXTINF:61,Windows Song\r\n"
      "C:\\Music\\win.mp3\r\n"
      "#EXTINF:125,Network Song\r\n"
      "\\\\server\\share\\net.mp3\r\n"
      "#EXTINF:no comma\r\n"
      "nocomma.mp3\r\n"
      "#EXTINF:abc,No Number\r\n"
      "nonumber.mp3";
  WriteFile(Path("lists/foreign.m3u"), m3u);

  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(Path("lists/foreign.m3u"), kImageBlockWaiting, &opened);
  ASSERT_TRUE(opened);
  struct Expected { QString path, name, duration; };
  const QList<Expected> expected = {
      {Path("lists/music/tagged.wav"), "Artist - Title", "00:01"},  // tag and length of the file
      {Path("lists/music/plain.wav"), "plain", "00:02"},             // no tag: the file name
      {Path("lists/gone/missing.mp3"), "Gone Song", "03:20"},        // "#EXTINF:" stands in
      {"C:\\Music\\win.mp3", "Windows Song", "01:01"},
      {"\\\\server\\share\\net.mp3", "Network Song", "02:05"},
      {Path("lists/nocomma.mp3"), "nocomma", "??:??"},
      {Path("lists/nonumber.mp3"), "No Number", "??:??"},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Path(), expected[i].path) << i;
    EXPECT_EQ(rows[i].DisplayName(), expected[i].name) << i;
    EXPECT_EQ(rows[i].Duration(), expected[i].duration) << i;
    EXPECT_EQ(rows[i].imageIndex, kImageBlockWaiting) << i;
  }
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(PlaylistFilesTest, SavedListIsTheDialectAndLoadsBackIntoAnyPlace) {
  PlaylistModel list(PlaylistModel::Kind::Main);
  list.AppendRow(Row("Artist - Song", "/air/a.mp3", "03:25"));
  list.AppendRow(Row("Unknown", "/air/b.mp3", "??:??"));
  list.AppendRow(Row("Long Show", "/air/c.mp3", "125:07"));
  QString error;
  ASSERT_TRUE(SavePlaylist(list, Path("Temp/saved.m3u"), &error)) << error.toStdString();
  EXPECT_EQ(ReadFile(Path("Temp/saved.m3u")),
            "#EXTM3U\r\n#EXTINF:205,Artist - Song\r\n/air/a.mp3\r\n#EXTINF:0,Unknown\r\n/air/b.mp3\r\n"
            "#EXTINF:7507,Long Show\r\n/air/c.mp3\r\n");

  PlaylistModel other(PlaylistModel::Kind::Temp);
  other.AppendRow(Row("first", "/x/1.mp3"));
  other.AppendRow(Row("last", "/x/2.mp3"));
  EXPECT_EQ(LoadPlaylistIntoList(other, Path("Temp/saved.m3u"), 1, kImagePlain), 3);
  EXPECT_EQ(Names(other), (QStringList{"first", "Artist - Song", "Unknown", "Long Show", "last"}));
  EXPECT_EQ(other.Row(1).Duration(), "03:25");
  EXPECT_EQ(other.Row(3).Duration(), "125:07");

  // A missing file leaves the list as it was; a folder that cannot be written reports why.
  EXPECT_EQ(LoadPlaylistIntoList(other, Path("Temp/none.m3u"), -1, kImagePlain), -1);
  EXPECT_EQ(other.Count(), 5);
  EXPECT_FALSE(SavePlaylist(list, Path("no/such/folder/x.m3u"), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(PlaylistFilesTest, PipesAreNeverOpened) {
  // A pipe as the playlist, and as an entry of one: opening either would wait for a writer.
  const QString pipe = Path("Temp/pipe.mp3");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString listPipe = Path("Temp/pipe.m3u");
  ASSERT_EQ(::mkfifo(QFile::encodeName(listPipe).constData(), 0600), 0);
  bool opened = true;
  EXPECT_TRUE(ReadPlaylistRows(listPipe, kImagePlain, &opened).isEmpty());
  EXPECT_FALSE(opened);

  WriteFile(Path("Temp/with_pipe.m3u"), "#EXTM3U\r\n#EXTINF:30,Pipe\r\npipe.mp3\r\n");
  const QList<TVirtualItem> rows = ReadPlaylistRows(Path("Temp/with_pipe.m3u"), kImagePlain, &opened);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].DisplayName(), "Pipe");
  EXPECT_EQ(rows[0].Duration(), "00:30");
}

TEST_F(PlaylistFilesTest, PlaylistEntriesBecomePlaylistRowsWhenTheirFileIsThere) {
  WriteFile(Path("Temp/inner.m3u"), "#EXTM3U\r\n#EXTINF:60,a\r\n/a.mp3\r\n#EXTINF:30,b\r\n/b.mp3\r\n");
  WriteFile(Path("Temp/outer.m3u"),
            "#EXTM3U\r\n#EXTINF:0,x\r\ninner.m3u\r\n#EXTINF:12,PLAYLIST  gone.m3u\r\ngone.m3u\r\n");
  const QList<TVirtualItem> rows = ReadPlaylistRows(Path("Temp/outer.m3u"), kImagePlain);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].DisplayName(), "PLAYLIST  inner.m3u");
  EXPECT_EQ(rows[0].Duration(), "01:30");
  EXPECT_EQ(rows[1].DisplayName(), "PLAYLIST  gone.m3u");  // from the "#EXTINF:" line
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST(RecentPlaylists, NewestFirstWithoutRepeatsAndAtMostNine) {
  RecentPlaylists recent;
  for (int i = 1; i <= 10; ++i) recent.Add(QStringLiteral("/l/%1.m3u").arg(i));
  ASSERT_EQ(recent.Paths().size(), 9);
  EXPECT_EQ(recent.Paths().first(), "/l/10.m3u");
  EXPECT_EQ(recent.Paths().last(), "/l/2.m3u");
  recent.Add("/l/5.m3u");
  EXPECT_EQ(recent.Paths().size(), 9);
  EXPECT_EQ(recent.Paths().mid(0, 3), (QStringList{"/l/5.m3u", "/l/10.m3u", "/l/9.m3u"}));
  EXPECT_EQ(recent.Captions().first(), "1. /l/5.m3u");

  recent.SetPaths({"/a.m3u", "", "  ", "/a.m3u", "/b.m3u"});
  EXPECT_EQ(recent.Paths(), (QStringList{"/a.m3u", "/b.m3u"}));
}

}  // namespace
