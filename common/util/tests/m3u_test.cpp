/*
 * Feeds playlists as raw bytes to the M3U reader and compares the entries that come out, then
 * writes entries to a file and checks both the bytes and the second reading. Tables hold the cases
 * for seconds and for paths, so that a rule can be read from one row. The code page is shared
 * state that outlives a test, so the test that selects CP1251 selects UTF-8 again at its end.
 */
#include "common/util/m3u.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

// One expected entry as a plain aggregate, so a table row can be written as a braced list in the
// order path, seconds, text, hasExtinf.
struct Expected {
  QString path;
  int seconds;
  QString text;
  bool hasExtinf;
};

// A wrong count ends this helper before any index is used, but the calling test goes on. The index
// is streamed into the messages to tell which entry differs.
void ExpectEntries(const QList<M3uEntry>& entries, const std::vector<Expected>& expected) {
  ASSERT_EQ(entries.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const M3uEntry& e = entries[static_cast<qsizetype>(i)];
    EXPECT_EQ(e.path, expected[i].path) << i;
    EXPECT_EQ(e.seconds, expected[i].seconds) << i;
    EXPECT_EQ(e.text, expected[i].text) << i;
    EXPECT_EQ(e.hasExtinf, expected[i].hasExtinf) << i;
  }
}

// A playlist as Windows stations and other players leave them.
TEST(M3uTest, ReadsEveryKindOfLine) {
  // The byte-order mark sits in front of the header, line ends mix CRLF and LF, and the empty line
  // must add no entry. An #EXTINF: belongs to the path line that follows it.
  const QByteArray bytes =
      "\xEF\xBB\xBF#EXTM3U \r\n"
      "#EXTINF:215,Artist - Title\r\n"
      "\\Music\\a.mp3\r\n"
      "\r\n"
      "#EXTINF:12\n"                      // no comma: 0 seconds, no text
      "Music/b.mp3\n"
      "#EXTGRP:Morning\r\n"               // another player's directive
      "C:\\Jingles\\j.wav\r\n"            // no #EXTINF: 0 seconds
      "#EXTINF:abc,Not a number\r\n"
      "\\\\server\\share\\c.ogg\r\n"
      "#EXTINF:-1,Stream\r\n"
      "http://radio.example/live\r\n"
      "#EXTINF:9.7,Decimal\r\n"
      "/abs/d.mp3\r\n"
      "../up/e.mp3\r\n"
      "file:///srv/f%20g.mp3\r\n"
      "#EXTINF:7,Last  \r\n"
      "  x  \r\n";
  // Relative paths join the playlist folder: "\Music\a.mp3" lands in /station/lists/Music, and
  // "../up/e.mp3" climbs to /station/up. Drive, share and http paths stay as written. A bad or
  // negative number gives 0 seconds but keeps the text and hasExtinf, while 9.7 is cut to 9.
  ExpectEntries(ParseM3u(bytes, "/station/lists/"),
                {
                    {"/station/lists/Music/a.mp3", 215, "Artist - Title", true},
                    {"/station/lists/Music/b.mp3", 0, "", true},
                    {"C:\\Jingles\\j.wav", 0, "", false},
                    {"\\\\server\\share\\c.ogg", 0, "Not a number", true},
                    {"http://radio.example/live", 0, "Stream", true},
                    {"/abs/d.mp3", 9, "Decimal", true},
                    {"/station/up/e.mp3", 0, "", false},
                    {"/srv/f g.mp3", 0, "", false},
                    {"/station/lists/x", 7, "Last", true},
                });
}

// The number counts when a comma follows it. Blanks around it are dropped and a fraction is cut,
// so " 42 " gives 42 and 12.9 gives 12. An exponent, a negative value or one too large for an int
// gives 0, and the tag may be in lower case.
TEST(M3uTest, ExtinfSeconds) {
  const struct { const char* line; int seconds; } cases[] = {
      {"#EXTINF:215,A", 215}, {"#EXTINF: 42 ,A", 42}, {"#EXTINF:215", 0},      {"#EXTINF:,A", 0},
      {"#EXTINF:x1,A", 0},    {"#EXTINF:-1,A", 0},    {"#EXTINF:12.9,A", 12},  {"#EXTINF:1e3,A", 0},
      {"#EXTINF:99999999999,A", 0},                   {"#EXTINF:5 tvg-id=\"x\",A", 5},
      {"#extinf:8,a", 8},     {"no tag", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtinfSeconds(c.line), c.seconds) << c.line;
}

TEST(M3uTest, ResolvesPathsAgainstThePlaylistFolder) {
  // A single leading "\" means the playlist folder, while "\\" starts a share and "D:\" a drive,
  // which both stay unchanged. "./sub/../a.mp3" shows that the joined path is also cleaned.
  const struct { const char* line; const char* path; } cases[] = {
      {"a.mp3", "/st/a.mp3"},                 {"x", "/st/x"},  // one character is a file name too
      {"\\sub\\a.mp3", "/st/sub/a.mp3"},      {"sub/a.mp3", "/st/sub/a.mp3"},
      {"./sub/../a.mp3", "/st/a.mp3"},        {"/abs/a.mp3", "/abs/a.mp3"},
      {"D:\\a.mp3", "D:\\a.mp3"},             {"\\\\srv\\a.mp3", "\\\\srv\\a.mp3"},
      {"Old Hits \\", "/st/Old Hits"},  // the cleaned path keeps no space a re-read would trim
      {"file:///srv/a%20b.mp3", "/srv/a b.mp3"},
      {"file:///srv/a%0Ab.mp3", "file:///srv/a%0Ab.mp3"},  // no line break inside a path
      {"", ""},
  };
  // Each row runs with and without the folder's trailing slash, since both spellings must give the
  // same path.
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveM3uPath(c.line, "/st/"), c.path) << c.line;
    EXPECT_EQ(ResolveM3uPath(c.line, "/st"), c.path) << c.line << " (folder without trailing /)";
  }
}

TEST(M3uTest, LimitsLineEndsAndMissingFile) {
  // Three paths in four lines: a limit of 2 gives two entries, so the header is not counted. 0
  // gives none and -1 means no limit.
  const QByteArray bytes = "#EXTM3U\r\na\r\nb\r\nc\r\n";
  EXPECT_EQ(ParseM3u(bytes, "/", 2).size(), 2);
  EXPECT_EQ(ParseM3u(bytes, "/", 0).size(), 0);
  EXPECT_EQ(ParseM3u(bytes, "/", -1).size(), 3);
  EXPECT_TRUE(ParseM3u("", "/").isEmpty());
  // Old Macintosh files end lines with a lone CR.
  ExpectEntries(ParseM3u("#EXTM3U\r#EXTINF:3,a\rx\r", "/"), {{"/x", 3, "a", true}});
  // The total must split lines at a lone CR as the parser does: 3 + 4 = 7, with the last path
  // ending at the end of the data.
  EXPECT_EQ(M3uTotalSeconds("#EXTM3U\r#EXTINF:3,a\rx\r#EXTINF:4,b\ry"), 7);
  // Starts as true, so the check below proves that a failed read sets it to false.
  bool ok = true;
  EXPECT_TRUE(ReadM3u("/no/such/list.m3u", -1, &ok).isEmpty());
  EXPECT_FALSE(ok);
}

TEST(M3uTest, WritesTheDialectAndReadsItBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Stack.m3u");
  // The second text holds a CR and an LF. Written raw, they would break the #EXTINF: line in two,
  // so the writer turns them into one blank apiece, which explains the two blanks in "Two  lines".
  const QList<M3uEntry> entries{{"/music/a.mp3", 215, "Artist - Title", true},
                                {"/music/b.mp3", 0, "Two\r\nlines", true}};
  ASSERT_TRUE(WriteM3u(path, entries));
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes,
            "#EXTM3U\r\n#EXTINF:215,Artist - Title\r\n/music/a.mp3\r\n#EXTINF:0,Two  lines\r\n/music/b.mp3\r\n");
  bool ok = false;
  ExpectEntries(ReadM3u(path, -1, &ok),
                {{"/music/a.mp3", 215, "Artist - Title", true}, {"/music/b.mp3", 0, "Two  lines", true}});
  EXPECT_TRUE(ok);
  // The folder "missing" does not exist; the writer must report that and not create it silently.
  EXPECT_FALSE(WriteM3u(dir.filePath("missing/Stack.m3u"), entries));
}

TEST(M3uTest, TextsAreInTheCodePageExceptForUtf8Playlists) {
  QTemporaryDir dir;
  ASSERT_TRUE(codepage::Select("CP1251"));
  const QString title = QString::fromUtf8("Кино - Группа крови");
  // The file name is Cyrillic as well, so the path line goes through the code page just like the
  // title.
  ASSERT_TRUE(WriteM3u(dir.filePath("a.m3u"), {{dir.filePath("Песня.mp3"), 1, title, true}}));
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(dir.filePath("a.m3u"), bytes));
  EXPECT_TRUE(bytes.contains("\xCA\xE8\xED\xEE"));  // "Кино" in CP1251
  const QList<M3uEntry> read = ReadM3u(dir.filePath("a.m3u"));
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].text, title);
  EXPECT_EQ(read[0].path, dir.filePath("Песня.mp3"));

  // ".m3u8" files and files with a byte-order mark are UTF-8 whatever the station's code page.
  ASSERT_TRUE(WriteFileAtomic(dir.filePath("b.m3u8"), "#EXTINF:1," + title.toUtf8() + "\nx\n"));
  // CP1251 is still selected here. Decoded with it, the UTF-8 title would come out as other
  // letters, so the comparisons prove that the suffix or the mark decides.
  ASSERT_EQ(ReadM3u(dir.filePath("b.m3u8")).size(), 1);
  EXPECT_EQ(ReadM3u(dir.filePath("b.m3u8"))[0].text, title);
  EXPECT_EQ(ParseM3u("\xEF\xBB\xBF#EXTINF:1," + title.toUtf8() + "\nx\n", "/")[0].text, title);
  // Later tests in the same process expect UTF-8.
  codepage::Select("UTF-8");
}

}  // namespace
