#include "common/settings/ini_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "common/util/tests/file_size_limit.h"

namespace {

IniFile Parse(const QByteArray& bytes) {
  IniFile ini;
  ini.FromBytes(bytes);
  return ini;
}

// A file as an operator or an old Windows installation leaves it: comments, odd spacing, mixed
// case, a duplicate key and a duplicate section, keys before the first section.
const QByteArray kHandEdited =
    "orphan=1\r\n"
    "; station settings\r\n"
    "[Options]\r\n"
    "  LangDir =  RU  \r\n"
    "Priority=2\r\n"
    "priority=3\r\n"
    "garbage line without equals\r\n"
    "\r\n"
    "; end of options\r\n"
    "[ Device ]\r\n"
    "MainDev=1\r\n"
    "[OPTIONS]\r\n"
    "Hidden=1\r\n";

TEST(IniFileTest, ReadsLikeTheWindowsReader) {
  const IniFile ini = Parse(kHandEdited);
  EXPECT_EQ(ini.ReadString("options", "langdir"), "RU");
  EXPECT_EQ(ini.ReadInteger("OPTIONS", "PRIORITY", 0), 2);  // the first of duplicate keys wins
  EXPECT_EQ(ini.ReadInteger("device", "maindev", 0), 1);
  EXPECT_FALSE(ini.HasKey("Options", "Hidden"));  // in a later section of the same name
  EXPECT_FALSE(ini.HasKey("", "orphan"));         // before any section
  EXPECT_EQ(ini.Sections(), (QStringList{"Options", "Device"}));
  EXPECT_EQ(ini.Keys("options"), (QStringList{"LangDir", "Priority"}));
  EXPECT_EQ(ini.ReadString("Options", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Missing", "LangDir", "def"), "def");
}

TEST(IniFileTest, LfOnlyAndByteOrderMarkReadTheSame) {
  QByteArray lf = kHandEdited;
  lf.replace("\r\n", "\n");
  const IniFile fromLf = Parse(lf);
  const IniFile withBom = Parse("\xEF\xBB\xBF" + kHandEdited);
  for (const IniFile* ini : {&fromLf, &withBom}) {
    EXPECT_EQ(ini->ReadString("Options", "LangDir"), "RU");
    EXPECT_EQ(ini->ReadInteger("Device", "MainDev", 0), 1);
  }
  EXPECT_EQ(fromLf.ToBytes(), kHandEdited);  // saved with CR LF
  EXPECT_EQ(withBom.ToBytes(), "\xEF\xBB\xBF" + kHandEdited);
  EXPECT_EQ(Parse("[A]\nx=1").ToBytes(), "[A]\r\nx=1\r\n");  // no line end after the last line
  EXPECT_TRUE(Parse("").ToBytes().isEmpty());
}

TEST(IniFileTest, IntegersAndBooleans) {
  const struct { const char* value; int integer; bool boolean; } cases[] = {
      {"12", 12, true},       {"0", 0, false},        {"-7", -7, true},     {"+3", 3, true},
      {"2147483647", 2147483647, true},               {"-2147483648", -2147483647 - 1, true},
      // not integers: the defaults (-99 and true) come back
      {"12abc", -99, true},   {"", -99, true},        {"0x10", -99, true},  {"1.5", -99, true},
      {"99999999999", -99, true},                     {"- 1", -99, true},   {"yes", -99, true},
      {"-", -99, true},
  };
  for (const auto& c : cases) {
    const IniFile ini = Parse(QByteArray("[S]\r\nk=") + c.value + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", -99), c.integer) << c.value;
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.boolean) << c.value;
  }
  EXPECT_FALSE(Parse("[S]\r\nk=yes\r\n").ReadBool("S", "k", false));

  IniFile ini;
  ini.WriteBool("S", "on", true);
  ini.WriteBool("S", "off", false);
  ini.WriteInteger("S", "n", -42);
  EXPECT_EQ(ini.ToBytes(), "[S]\r\non=1\r\noff=0\r\nn=-42\r\n");
}

TEST(IniFileTest, BinaryBlocks) {
  const unsigned char block[4] = {0x00, 0xAB, 0x7F, 0xFF};
  IniFile ini;
  ini.WriteBinary("Crossfade", "Music", block, 4);
  EXPECT_EQ(ini.ReadString("Crossfade", "Music"), "00AB7FFF");  // upper case, no separators

  const struct { const char* value; int size; bool read; } cases[] = {
      {"00ab7fFF", 4, true},     // either case
      {"00AB7FFF0102", 4, true},  // longer: only the bytes asked for are used
      {"00AB7F", 4, false},      // short
      {"00AB7FF", 3, false},     // odd length
      {"00AB7FFG", 3, false},    // invalid digit, even past the bytes asked for
      {"00 AB7FFF", 4, false},
      {"", 0, true},
  };
  for (const auto& c : cases) {
    unsigned char out[4] = {0x11, 0x11, 0x11, 0x11};
    const bool read = Parse(QByteArray("[C]\r\nb=") + c.value + "\r\n").ReadBinary("C", "b", out, c.size);
    EXPECT_EQ(read, c.read) << c.value;
    if (c.read && c.size == 4) {
      EXPECT_EQ(std::memcmp(out, block, 4), 0) << c.value;
    } else if (!c.read) {
      EXPECT_EQ(out[0], 0x11) << c.value << ": untouched on failure";
    }
  }
  unsigned char out[4];
  EXPECT_FALSE(ini.ReadBinary("Crossfade", "Missing", out, 4));
}

TEST(IniFileTest, FloatsReadPointOrComma) {
  const IniFile ini = Parse("[F]\r\na=1.25\r\nb=-0,5\r\nc=nan\r\nd=inf\r\ne=x\r\n");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "a", 9), 1.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "b", 9), -0.5);
  for (const char* key : {"c", "d", "e", "missing"}) EXPECT_DOUBLE_EQ(ini.ReadFloat("F", key, 9), 9) << key;
  IniFile written;
  written.WriteFloat("F", "x", 0.1);
  EXPECT_EQ(written.ReadString("F", "x"), "0.1");
  EXPECT_DOUBLE_EQ(written.ReadFloat("F", "x", 0), 0.1);
}

TEST(IniFileTest, WritesChangeOnlyTheirLine) {
  IniFile ini = Parse(kHandEdited);
  ini.WriteString("OPTIONS", "langdir", "EN");       // existing key: its own spelling is kept
  ini.WriteInteger("Options", "BufferLength", 500);  // after the last key line of the section
  ini.WriteInteger("device", "RecDev", 2);           // section that ends the file... almost
  ini.WriteString("Jingles", "Slot1", "a.mp3");      // a missing section goes at the end
  EXPECT_EQ(ini.ToBytes(),
            "orphan=1\r\n"
            "; station settings\r\n"
            "[Options]\r\n"
            "LangDir=EN\r\n"
            "Priority=2\r\n"
            "priority=3\r\n"
            "BufferLength=500\r\n"
            "garbage line without equals\r\n"
            "\r\n"
            "; end of options\r\n"
            "[ Device ]\r\n"
            "MainDev=1\r\n"
            "RecDev=2\r\n"
            "[OPTIONS]\r\n"
            "Hidden=1\r\n"
            "[Jingles]\r\n"
            "Slot1=a.mp3\r\n");
  // A new key of an empty section goes right after its header.
  IniFile empty = Parse("[A]\r\n; note\r\n[B]\r\n");
  empty.WriteString("a", "k", "v");
  EXPECT_EQ(empty.ToBytes(), "[A]\r\nk=v\r\n; note\r\n[B]\r\n");
}

TEST(IniFileTest, AValueCannotAddLines) {
  IniFile ini;
  ini.WriteString("S", "Name", "evil\r\n[Options]\nPriority=3");
  EXPECT_EQ(ini.Sections(), QStringList{"S"});
  EXPECT_EQ(Parse(ini.ToBytes()).ReadString("S", "Name"), "evil  [Options] Priority=3");
}

TEST(IniFileTest, EraseRemovesDuplicatesToo) {
  IniFile ini = Parse(kHandEdited);
  ini.EraseKey("Options", "PRIORITY");
  EXPECT_FALSE(ini.HasKey("Options", "Priority"));
  EXPECT_TRUE(ini.HasKey("Options", "LangDir"));
  ini.EraseSection("options");
  EXPECT_EQ(ini.Sections(), QStringList{"Device"});
  EXPECT_EQ(ini.ToBytes(), "orphan=1\r\n; station settings\r\n[ Device ]\r\nMainDev=1\r\n");
}

TEST(IniFileTest, BytesGoThroughTheStationCodePage) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  IniFile ini = Parse("[\xCF\xF0\xEE\xF4\xE8\xEB\xFC]\r\n\xC8\xEC\xFF=\xC4\xE5\xED\xFC\r\n");  // [Профиль] Имя=День
  EXPECT_EQ(ini.ReadString(QString::fromUtf8("профиль"), QString::fromUtf8("имя")), QString::fromUtf8("День"));
  ini.WriteString(QString::fromUtf8("Профиль"), QString::fromUtf8("Имя"), QString::fromUtf8("Ночь 日"));
  EXPECT_EQ(ini.ToBytes(), "[\xCF\xF0\xEE\xF4\xE8\xEB\xFC]\r\n\xC8\xEC\xFF=\xCD\xEE\xF7\xFC ?\r\n");
  codepage::Select("UTF-8");
}

TEST(IniFileTest, LoadAndSaveFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("player.ini");
  IniFile ini;
  EXPECT_FALSE(ini.Load(path));  // missing: empty, defaults everywhere
  EXPECT_EQ(ini.ReadInteger("Options", "Threshold", 50), 50);
  ini.WriteInteger("Options", "Threshold", 40);
  QString error;
  ASSERT_TRUE(ini.Save(&error)) << error.toStdString();

  const IniFile again(path);
  EXPECT_EQ(again.Path(), path);
  EXPECT_EQ(again.ReadInteger("Options", "Threshold", 0), 40);
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "[Options]\r\nThreshold=40\r\n");

  IniFile unnamed;
  EXPECT_FALSE(unnamed.Save(&error));
  IniFile inMissingFolder;
  inMissingFolder.SetPath(dir.filePath("no/such/folder.ini"));
  EXPECT_FALSE(inMissingFolder.Save());
}

// Save writes a temporary file and renames it over the old one, so a failure at any point of
// the write (a full disk, a crash: here the file-size limit cuts the write short) leaves the
// old file exactly as it was.
TEST(IniFileTest, FailedSaveKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Default.prf");
  ASSERT_TRUE(WriteFileAtomic(path, kHandEdited));
  IniFile ini(path);
  ini.WriteString("Big", "Value", QString(4000, 'x'));

  bool saved_ok = true;
  {
    testsupport::ScopedFileSizeLimit limit(1024);
    saved_ok = ini.Save();
  }

  EXPECT_FALSE(saved_ok);
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, kHandEdited);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Default.prf"});
}

}  // namespace
