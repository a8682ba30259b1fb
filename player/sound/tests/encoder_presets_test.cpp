// The encoder preset file (366-byte records), the command split without a shell, the
// placeholders, and the output names of a conversion.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/testsupport/testsupport.h"
#include "player/sound/encoder_presets.h"

namespace {

// Checks the encoder preset store and the helpers that turn a preset into a runnable command line
// and an output path. The preset tests save through one function, inspect the raw bytes, then load
// or decode them again, so the file layout and the reader are pinned separately. The command tests
// cover splitting and placeholder filling as two steps, the second working on words already split.
// The last test feeds the list of names already taken into the path choice by hand. Tests that
// touch files get their own temporary station.
TEST(EncoderPresets, RecordsRoundTripAndCutTheirFields) {
  testsupport::TempStation station;
  const QString path = station.Path("Presets/Encoder.prs");
  // Each field is longer than its slot: 120 against 100 characters, 300 against 255, and 9 against
  // 8 for the extension, whose leading dot counts.
  const EncoderPreset longOne{QString(120, 'n'), QString(300, 'c'), QStringLiteral(".toolong!")};
  ASSERT_TRUE(SaveEncoderPresets(path, {{"MP3", "lame %i %o", "mp3"}, longOne}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), 2 * kEncoderRecordBytes);
  // Each field is a length byte followed by a fixed slot: name at 0 with 100 bytes, command at 101
  // with 255, extension at 357 with 8. That gives 101 + 256 + 9 = 366 bytes a record.
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes.mid(1, 3), "MP3");
  EXPECT_EQ(bytes[101], 10);
  EXPECT_EQ(bytes.mid(102, 10), "lame %i %o");
  EXPECT_EQ(bytes[357], 3);
  EXPECT_EQ(bytes.mid(358, 3), "mp3");

  std::vector<EncoderPreset> read;
  ASSERT_TRUE(LoadEncoderPresets(path, &read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], (EncoderPreset{"MP3", "lame %i %o", "mp3"}));
  EXPECT_EQ(read[1].name, QString(100, 'n'));  // a 120-character name is stored cut to 100
  EXPECT_EQ(read[1].command, QString(255, 'c'));
  EXPECT_EQ(read[1].ext, ".toolong");  // 8 characters

  // A trailing partial record is ignored; a length byte beyond its field reads the field.
  QByteArray odd = bytes + QByteArray(100, 'x');
  // 250 is more than the 100-byte name slot, so the decoder has to limit it or it would run on
  // into the command. The 100 extra bytes are short of a record, so the count stays at two.
  odd[0] = static_cast<char>(250);
  const std::vector<EncoderPreset> decoded = DecodeEncoderPresets(odd);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].name.size(), 100);
}

TEST(EncoderPresets, AMissingFileIsAnEmptyListAndAnUnreadableOneAnError) {
  testsupport::TempStation station;
  // The list starts with an entry, so finding it empty shows that loading a missing file clears
  // it.
  std::vector<EncoderPreset> read{{"x", "y", "z"}};
  EXPECT_TRUE(LoadEncoderPresets(station.Path("Presets/none.prs"), &read));
  EXPECT_TRUE(read.empty());
  // A directory under the preset's name exists but cannot be read as a file, which separates the
  // error from the missing-file case.
  QDir().mkpath(station.Path("Presets/dir.prs"));
  QString error;
  EXPECT_FALSE(LoadEncoderPresets(station.Path("Presets/dir.prs"), &read, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(EncoderPresets, TheStarterFileOfTheStationHoldsTheFourEncoders) {
  std::vector<EncoderPreset> shipped;
  ASSERT_TRUE(LoadEncoderPresets(QStringLiteral(VALMORA_SOURCE_DIR "/station/Presets/Encoder.prs"), &shipped));
  EXPECT_EQ(shipped, StarterEncoderPresets());
  QStringList programs;
  for (const EncoderPreset& p : shipped) programs << p.command.section(' ', 0, 0);
  EXPECT_EQ(programs, QStringList({"lame", "oggenc", "flac", "opusenc"}));
}

TEST(EncoderCommand, SplitsLikeAShellWithoutExpandingAnything) {
  struct Case {
    const char* command;
    QStringList words;
    bool ok;
  };
  // Covers runs of spaces, both quote styles, backslash escapes, shell operators kept as plain
  // words, an empty quoted word that still counts, an unclosed quote that fails, and blank text
  // that succeeds with no words.
  const Case cases[] = {
      {"lame  -V 2 %i %o", {"lame", "-V", "2", "%i", "%o"}, true},
      {"flac -T 'TITLE=%t' -o \"%o\" %i", {"flac", "-T", "TITLE=%t", "-o", "%o", "%i"}, true},
      {"enc \"a \\\"b\\\"\" c\\ d", {"enc", "a \"b\"", "c d"}, true},
      {"enc $(rm -rf ~) ; `x` | y > z", {"enc", "$(rm", "-rf", "~)", ";", "`x`", "|", "y", ">", "z"}, true},
      {"enc ''", {"enc", ""}, true},
      {"enc 'open", {}, false},
      {"   ", {}, true},
  };
  for (const Case& c : cases) {
    QStringList words;
    EXPECT_EQ(SplitEncoderCommand(QString::fromUtf8(c.command), &words), c.ok) << c.command;
    // The words are compared only after a successful split; what the list holds after a failure is
    // left open.
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.command;
    }
  }
}

TEST(EncoderCommand, PlaceholdersFillWordsAndHostileValuesStayOneArgument) {
  EncoderPlaceholders v;
  v.input = "-";
  v.output = "/out/it's; $(reboot) \"x\".mp3.part";
  v.title = "--help";
  v.artist = "A & B";
  // A value with spaces or quotes stays one argument because it is filled in after the split. %%
  // gives a single percent sign, and the unknown %q passes through unchanged.
  const QStringList out = SubstituteEncoderPlaceholders({"enc", "%i", "-o", "%o", "--tt=%t", "%a", "100%%", "%q"}, v);
  EXPECT_EQ(out, QStringList({"enc", "-", "-o", "/out/it's; $(reboot) \"x\".mp3.part", "--tt=--help", "A & B", "100%",
                              "%q"}));
}

TEST(EncoderOutput, NamesNeverHitTheSourceOrAnEarlierFileOfTheRun) {
  testsupport::TempStation station;
  const QString src = station.Path("Temp/song.mp3");
  // The temporary QFile closes at the end of the statement and leaves an empty source file on
  // disk.
  QFile(src).open(QIODevice::WriteOnly);
  const QString out = station.Path("Out");
  struct Case {
    QString outDir, ext;
    QStringList taken;
    QString expected;  // empty: refused
  };
  const Case cases[] = {
      {out, "ogg", {}, out + "/song.ogg"},
      {out, ".ogg", {}, out + "/song.ogg"},
      {out, "", {}, out + "/song.mp3"},                      // empty: the source's extension
      {out, "ogg", {out + "/song.ogg"}, out + "/song (2).ogg"},
      {out, "ogg", {out + "/song.ogg", out + "/song (2).ogg"}, out + "/song (3).ogg"},
      {station.Path("Temp"), "mp3", {}, ""},                 // the source itself
      {station.Path("Temp"), "", {}, ""},
      {station.Path("Temp/../Temp"), ".mp3", {}, ""},
      {station.Path("Temp"), "ogg", {}, station.Path("Temp/song.ogg")},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(EncoderOutputPath(src, c.outDir, c.ext, c.taken, &error), c.expected) << c.outDir.toStdString() << " " << c.ext.toStdString();
    // An empty expected path marks a refusal, which must also explain itself; the Temp/../Temp row
    // shows that a differently spelled folder is still recognised as the source's.
    if (c.expected.isEmpty()) {
      EXPECT_EQ(error.toStdString(), "the output would overwrite the source");
    }
  }
}

}  // namespace
