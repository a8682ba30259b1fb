/*
 * Exercises the free functions of the utilities with tables of inputs and results: time texts,
 * playlist totals, versions, fixed-width fields, bits, file listings and names. Tests that need
 * files work in a temporary folder that is removed afterwards. The playlist totals share a fixture
 * that writes the bytes of a case to one file, and the message for a missing playlist is captured
 * instead of shown. The field test switches the code page and sets UTF-8 again before it ends.
 */
#include "common/util/utilities.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

TEST(UtilitiesTest, TimeTexts) {
  // Values are cut, not rounded: 61250 ms is 61 s and 250 ms, so the tenths text ends in .2. Zero
  // is special for minutes and seconds alone, and 999 ms already gives "00:00". The last row is
  // the largest uint32_t: 4294967 s, or 71582 min 47 s.
  const struct { uint32_t ms; const char* minSec; const char* hms; const char* tenths; } cases[] = {
      {0, "??:??", "0:00:00", "00:00.0"},
      {999, "00:00", "0:00:00", "00:00.9"},
      {59999, "00:59", "0:00:59", "00:59.9"},
      {61250, "01:01", "0:01:01", "01:01.2"},
      {6000000, "100:00", "1:40:00", "100:00.0"},
      {3723000, "62:03", "1:02:03", "62:03.0"},
      {4294967295u, "71582:47", "1193:02:47", "71582:47.2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMinSec(c.ms), c.minSec) << c.ms;
    EXPECT_EQ(FormatHMS(c.ms), c.hms) << c.ms;
    EXPECT_EQ(FormatMinSecTenths(c.ms), c.tenths) << c.ms;
  }
}

// gtest builds a new fixture for each test, so the folder starts out empty every time.
class ListSecondsTest : public ::testing::Test {
 protected:
  // Replaces the same file on each call and returns its path. It uses EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  QString Write(const QByteArray& bytes) {
    const QString path = dir_.filePath("list.m3u");
    EXPECT_TRUE(WriteFileAtomic(path, bytes));
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ListSecondsTest, AddsTheExtinfSeconds) {
  // The header must be the first line, or the total is 0. In the row with three #EXTINF: lines the
  // second is taken as the path of the first, so 4 + 1 = 5 and the 9 is not added.
  const struct { const char* name; QByteArray bytes; int seconds; } cases[] = {
      {"header with trailing blanks", "#EXTM3U  \r\n#EXTINF:10,A - B\r\na.mp3\r\n#EXTINF:5,C\r\nc.mp3\r\n", 15},
      {"LF only, byte-order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:7,A\na.mp3\n", 7},
      {"no header", "#EXTINF:10,A\r\na.mp3\r\n", 0},
      {"header not on the first line", "\r\n#EXTM3U\r\n#EXTINF:10,A\r\na.mp3\r\n", 0},
      {"empty file", "", 0},
      {"no comma counts 0", "#EXTM3U\r\n#EXTINF:10\r\na.mp3\r\n#EXTINF:3,x\r\nb.mp3\r\n", 3},
      {"not a number counts 0", "#EXTM3U\r\n#EXTINF:ab,x\r\na.mp3\r\n#EXTINF:,y\r\nb.mp3\r\n#EXTINF:2,z\r\nc\r\n", 2},
      {"the line after an #EXTINF: is its path", "#EXTM3U\r\n#EXTINF:4,a\r\n#EXTINF:9,b\r\n#EXTINF:1,c\r\nx\r\n", 5},
      {"bare paths count nothing", "#EXTM3U\r\na.mp3\r\nb.mp3\r\n", 0},
      {"#EXTINF: anywhere, the upper-case one counts", "#EXTM3U\r\nx #extinf:9,#EXTINF:3,a\r\na\r\n", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ListSeconds(Write(c.bytes)), c.seconds) << c.name;
}

TEST_F(ListSecondsTest, MissingPlaylistIsReported) {
  // Collects reported messages while it lives, so the test can count them and read their texts.
  testsupport::CapturedMessages captured;
  const QString path = dir_.filePath("gone.m3u");
  EXPECT_EQ(ListSeconds(path), 0);
  ASSERT_EQ(captured.messages.size(), 1);
  EXPECT_EQ(captured.messages[0].caption, "Error");
  EXPECT_EQ(captured.messages[0].text, QString::fromUtf8("Плейлист \"") + path + QString::fromUtf8("\" не найден!"));
  // A playlist with a header and no entries also totals 0, so the message, not the number, tells a
  // missing file apart.
  EXPECT_EQ(ListSeconds(Write("#EXTM3U\r\n")), 0);
  EXPECT_EQ(captured.messages.size(), 1);  // an existing file raises no message
}

TEST(UtilitiesTest, FileVersionOnlyForTheSuitesPrograms) {
  QTemporaryDir dir;
  // The contents are a single "x", which shows that the version depends on the file's name and not
  // on what is inside.
  for (const char* name : {"Weaver", "valmora", "other"}) ASSERT_TRUE(WriteFileAtomic(dir.filePath(name), "x"));
  QDir().mkpath(dir.filePath("Base"));
  EXPECT_EQ(FileVersion(dir.filePath("Weaver")), VALMORA_VERSION_FOR_TEST);
  EXPECT_EQ(FileVersion(dir.filePath("valmora")), VALMORA_VERSION_FOR_TEST);
  EXPECT_EQ(FileVersion(dir.filePath("other")), "");
  EXPECT_EQ(FileVersion(dir.filePath("player")), "");  // does not exist
  EXPECT_EQ(FileVersion(dir.filePath("Base")), "");    // a folder
  EXPECT_EQ(FileVersion(""), "");
}

TEST(UtilitiesTest, CopyToCharsFillsAFixedFieldWithoutSplittingACharacter) {
  // One byte longer than the five that last = 4 allows, so a write past the field would show in
  // the sixth.
  char field[6];
  // Fills the field with dots first, which makes the bytes left untouched visible in the result.
  const auto fill = [&](const QByteArray& text, int last) {
    std::memset(field, '.', sizeof field);
    CopyToChars(text, field, last);
    return QByteArray(field, sizeof field);
  };
  EXPECT_EQ(fill("abc", 4), "abc...");
  EXPECT_EQ(fill("abcdefgh", 4), "abcde.");
  EXPECT_EQ(fill("abc", -1), "......");
  EXPECT_EQ(fill(QString::fromUtf8("abcdЖ").toUtf8(), 4), "abcd..");  // Ж would straddle the end
  ASSERT_TRUE(codepage::Select("CP1251"));
  // In CP1251 the same letter is one byte, so all five bytes fit where UTF-8 had to stop after
  // four.
  EXPECT_EQ(fill("abcd\xC6", 4), "abcd\xC6.");
  codepage::Select("UTF-8");
}

// Bit 33 acts as bit 1 and bit -1 as bit 31, so SetBit(4, -1) gives 4 | 0x80000000. TestBit(2, 32)
// looks at bit 0, which is clear in 2.
TEST(UtilitiesTest, BitsAreTakenModulo32) {
  EXPECT_EQ(SetBit(0, 0), 1u);
  EXPECT_EQ(SetBit(0, 31), 0x80000000u);
  EXPECT_EQ(SetBit(0, 33), 2u);
  EXPECT_EQ(SetBit(4, -1), 0x80000004u);
  EXPECT_TRUE(TestBit(2, 33));
  EXPECT_FALSE(TestBit(2, 32));
  EXPECT_TRUE(TestBit(0x80000000u, 31));
}

TEST(UtilitiesTest, ListFilesByExtListsMatchingFilesByName) {
  QTemporaryDir dir;
  // "x.prs.bak" counts by its last extension, and ".prs" is a name that starts with a dot and has
  // no extension; neither may be listed.
  for (const char* name : {"b.PRS", "a.prs", "Night.prs", "c.txt", "x.prs.bak", ".prs", "noext"})
    ASSERT_TRUE(WriteFileAtomic(dir.filePath(name), ""));
  QDir().mkpath(dir.filePath("folder.prs"));
  // The old name must vanish, as the list is cleared and not appended to. Plain character order
  // would put "Night" before "a", so the expected order also checks the comparison without case.
  QStringList names{"stale"};
  ListFilesByExt(dir.path(), "prs", names);
  EXPECT_EQ(names, (QStringList{"a", "b", "Night"}));
  ListFilesByExt(dir.path(), ".PRS", names);
  EXPECT_EQ(names, (QStringList{"a", "b", "Night"}));
  ListFilesByExt(dir.filePath("missing"), "prs", names);
  EXPECT_TRUE(names.isEmpty());
}

TEST(UtilitiesTest, SupportedExtensions) {
  EXPECT_EQ(SupportedExtensions().size(), 15);
  for (const QString& ext : SupportedExtensions()) EXPECT_TRUE(IsSupportedExtension(ext.toUpper())) << ext.toStdString();
  // The dot is part of the extension and blanks are not trimmed, so "mp3" and ".mp3 " both fail.
  for (const char* ext : {"mp3", ".flac", "", ".", ".mp3 "}) EXPECT_FALSE(IsSupportedExtension(ext)) << ext;
}

TEST(UtilitiesTest, FileTitleAndExtension) {
  // A dot in a folder name must not count: "/music/v1.2/noext" has no extension. In "name." the
  // dot itself is the extension, so title and extension together still give the whole file name.
  const struct { const char* path; const char* title; const char* ext; } cases[] = {
      {"/music/v1.2/song.live.mp3", "song.live", ".mp3"},
      {"C:\\Music\\Old.Hits\\a.MP3", "a", ".MP3"},
      {"/music/v1.2/noext", "noext", ""},
      {"/home/op/.hidden", ".hidden", ""},
      {"name.", "name", "."},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTitle(c.path), c.title) << c.path;
    EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
  }
}

}  // namespace
