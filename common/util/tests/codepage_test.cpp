/*
 * Checks the code-page functions: conversion both ways, selecting by name, cutting to a byte width
 * and reading the choice from system.ini. The selected page is state shared by the whole process,
 * so the tests use a fixture that puts it back to UTF-8, and a test needing another page selects
 * it first. Many expected bytes are written out in hex, so a conversion is compared with fixed
 * values and not only with its own reverse.
 */
#include "common/util/codepage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Every test starts and ends on the default code page.
class CodePageTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a leftover page.
  void SetUp() override { ASSERT_TRUE(codepage::Select("UTF-8")); }
  void TearDown() override { codepage::Select("UTF-8"); }
};

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

TEST_F(CodePageTest, DefaultIsUtf8AndRoundTrips) {
  EXPECT_TRUE(codepage::IsUtf8());
  EXPECT_EQ(codepage::Name(), "UTF-8");
  const QString text = QString::fromUtf8("Привет, мир – 日本 🎵");
  EXPECT_EQ(codepage::ToUnicode(codepage::FromUnicode(text)), text);
  EXPECT_EQ(codepage::FromUnicode(text), text.toUtf8());
  // Found by fuzzing: a U+FEFF inside a text is a character, not a byte-order mark to drop.
  const QString withMark = QString("a") + QChar(0xFEFF) + "b";
  // The literal is split because "b" is a hex digit and would otherwise be taken into the \xBF
  // escape.
  EXPECT_EQ(codepage::FromUnicode(withMark), "a\xEF\xBB\xBF" "b");
  // GB18030 can encode all of Unicode, so the mark must survive a page other than UTF-8 too.
  ASSERT_TRUE(codepage::Select("GB18030"));
  EXPECT_EQ(codepage::ToUnicode(codepage::FromUnicode(withMark)), withMark);
}

TEST_F(CodePageTest, InvalidUtf8BecomesReplacementCharacter) {
  const QString decoded = codepage::ToUnicode(Hex("41ff42"));
  EXPECT_EQ(decoded, QString("A") + QChar(0xFFFD) + "B");
}

TEST_F(CodePageTest, Cp1251IsByteCompatibleWithWindowsFiles) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  EXPECT_FALSE(codepage::IsUtf8());
  EXPECT_EQ(codepage::Name(), "CP1251");
  const QString text = QString::fromUtf8("Привет Ёё №");
  EXPECT_EQ(codepage::FromUnicode(text), Hex("cff0e8e2e5f220a8b820b9"));
  EXPECT_EQ(codepage::ToUnicode(Hex("cff0e8e2e5f220a8b820b9")), text);
  // 0x98 is the one byte CP1251 leaves undefined.
  EXPECT_EQ(codepage::ToUnicode(Hex("98")), QString(QChar(0xFFFD)));
}

TEST_F(CodePageTest, CharacterTheCodePageCannotHoldBecomesOneQuestionMark) {
  struct Case { const char* page; const char* text; QByteArray bytes; };
  // One "?" stands for each lost character, not for each byte: 日本 is six bytes in UTF-8 but gives
  // two. The 3f in the third row is the "?" for the euro sign; in the last row 日 and ж take two
  // bytes each and only the euro sign is lost.
  const Case cases[] = {
      {"CP1251", "a日本b", "a??b"},
      {"CP1251", "x🎵y", "x?y"},     // a surrogate pair is one character
      {"ISO-8859-1", "Çé€", Hex("c7e93f")},
      {"SHIFT_JIS", "日ж€", Hex("93fa8477") + "?"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(codepage::Select(c.page)) << c.page;
    EXPECT_EQ(codepage::FromUnicode(QString::fromUtf8(c.text)), c.bytes) << c.page << " " << c.text;
  }
}

TEST_F(CodePageTest, UnknownOrUnsuitableCodePageIsRefusedAndChangesNothing) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  EXPECT_FALSE(codepage::Select("NO-SUCH-PAGE"));
  EXPECT_FALSE(codepage::Select(""));
  // Not ASCII-compatible: the settings and playlist files could not be parsed in it.
  EXPECT_FALSE(codepage::Select("UTF-16"));
  EXPECT_EQ(codepage::Name(), "CP1251");
}

TEST_F(CodePageTest, CutToWidthNeverSplitsAUtf8Character) {
  // "aЖ日🎵": a (1 byte), Ж (2), 日 (3), 🎵 (4) = 10 bytes.
  const QByteArray text = QString::fromUtf8("aЖ日🎵").toUtf8();
  ASSERT_EQ(text.size(), 10);
  // Widths 4 and 5 end inside 日, which fills bytes 3 to 5 counted from 0, so the cut falls back to
  // 3; 7 to 9 end inside 🎵 and fall back to 6. A width past the end gives the whole text, a
  // negative one nothing.
  const struct { qsizetype width; qsizetype expected; } cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {99, 10}, {-1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codepage::CutToWidth(text, c.width), text.left(c.expected)) << "width " << c.width;
}

TEST_F(CodePageTest, CutToWidthKeepsStrayBytesOfBrokenUtf8) {
  // Invalid input is cut at the width: there is no character to keep whole.
  EXPECT_EQ(codepage::CutToWidth(Hex("41808080808042"), 4), Hex("41808080"));
  EXPECT_EQ(codepage::CutToWidth(Hex("41ff42"), 2), Hex("41ff"));
}

TEST_F(CodePageTest, CutToWidthInOtherCodePages) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  EXPECT_EQ(codepage::CutToWidth(Hex("cff0e8e2"), 3), Hex("cff0e8"));
  ASSERT_TRUE(codepage::Select("GBK"));
  const QByteArray gbk = codepage::FromUnicode(QString::fromUtf8("a中文"));
  ASSERT_EQ(gbk.size(), 5);
  // 中 is bytes 1 and 2, 文 bytes 3 and 4, so widths 2 and 4 would each keep a lone first byte and
  // drop back to 1 and 3.
  EXPECT_EQ(codepage::CutToWidth(gbk, 2), gbk.left(1));
  EXPECT_EQ(codepage::CutToWidth(gbk, 3), gbk.left(3));
  EXPECT_EQ(codepage::CutToWidth(gbk, 4), gbk.left(3));
  EXPECT_EQ(codepage::ToUnicode(gbk), QString::fromUtf8("a中文"));
}

TEST_F(CodePageTest, InitialiseReadsSystemIniAndFallsBackToUtf8) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  // system.ini is read as the settings reader reads it.
  const struct { const char* name; QByteArray content; const char* page; } cases[] = {
      {"names without regard to case, spaces and comments, the first key wins",
       "[Device]\r\nCodePage=KOI8-R\r\n[options]\r\n ; comment\r\n codepage = CP1251 \r\nCodePage=CP1252\r\n", "CP1251"},
      {"after a byte-order mark (an editor's UTF-8)", "\xEF\xBB\xBF[Options]\r\nCodePage=KOI8-R\r\n", "KOI8-R"},
      {"only the first [Options] counts", "[Options]\r\nLangDir=RU\r\n[Device]\r\n[Options]\r\nCodePage=CP1251\r\n", "UTF-8"},
      {"unknown code page", "[Options]\nCodePage=NO-SUCH-PAGE\n", "UTF-8"},
  };
  for (const auto& c : cases) {
    // No row expects CP1252, so a call that changed nothing, or that took the later key in the
    // first row, fails the comparison.
    ASSERT_TRUE(codepage::Select("CP1252"));
    QFile f(folder + "system.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    codepage::Initialise(folder);
    EXPECT_EQ(codepage::Name(), c.page) << c.name;
  }

  // Starting from another page shows that a missing file resets to UTF-8 and does not keep the old
  // choice.
  ASSERT_TRUE(codepage::Select("CP1251"));
  QFile::remove(folder + "system.ini");
  codepage::Initialise(folder);
  EXPECT_EQ(codepage::Name(), "UTF-8");
}

}  // namespace
