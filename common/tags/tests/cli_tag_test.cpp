// `valmora tag`: the JSON record and the write, through the built program (skipped when it has
// not been built).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <sys/stat.h>
#include <utility>

#include "common/tags/tests/fixtures.h"
#include "common/testsupport/testsupport.h"

using namespace tagfixtures;

namespace {

// Runs the built program as a child process and checks its exit code and its standard output or
// standard error against exact texts, then looks at the file on disk. The first test takes one MP3
// copy through show, write, show and removal, so its steps depend on their order. The second gives
// the program inputs it must refuse. The path of the binary is fixed at compile time, and a test
// skips when nothing exists there.
QString Valmora() { return QStringLiteral(VALMORA_BINARY_DIR) + "/bin/valmora"; }

// Returns -1 when the program does not start or runs longer than 30 seconds, a value the callers
// never expect. The output is trimmed, so its final newline does not count.
int RunValmora(const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(Valmora(), QStringList{"--station", RunFolder()} + args);
  if (!p.waitForFinished(30000)) return -1;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return p.exitCode();
}

TEST(CliTag, WriteThenShow) {
  if (!QFile::exists(Valmora())) GTEST_SKIP() << "valmora not built";
  const QString mp3 = LameCbr();
  if (mp3.isEmpty()) GTEST_SKIP() << "lame missing";
  const QString copy = CopyTo(mp3, "cli.mp3");
  QString out;
  ASSERT_EQ(RunValmora({"tag", copy}, &out), 0);
  // A file without a tag is not an error: the exit code is 0 and "found" is false.
  EXPECT_EQ(out, R"({"found":false,"marker":"","title":"","artist":"","album":"","year":"","comment":"","genre":""})");

  // The quotes in the title must come back escaped in the JSON, and genre byte 17 must come back
  // as "Rock".
  ASSERT_EQ(RunValmora({"tag", copy, "--write", QString::fromUtf8("title=Песня \"1\""), "year=2001", "--genre-byte", "17"}), 0);
  ASSERT_EQ(RunValmora({"tag", copy, "--description"}, &out), 0);
  EXPECT_EQ(out, QString::fromUtf8(R"({"found":true,"marker":"TAG","title":"Песня \"1\"","artist":"","album":"",)"
                                   R"("year":"2001","comment":"","genre":"Rock","description":"Mono   64kbit   22050Hz"})"));

  ASSERT_EQ(RunValmora({"tag", copy, "--write", "--marker", "000"}), 0);  // removes the tag
  EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(mp3).size());
  // A field name that is not known exits with 2, a file that is missing with 1.
  EXPECT_EQ(RunValmora({"tag", copy, "--write", "colour=red"}), 2);
  EXPECT_EQ(RunValmora({"tag", NewFolder() + "missing.mp3"}), 1);
}

// A format the tag writers do not cover is an error naming it, with the file left as it was;
// a folder or a FIFO is named for what it is rather than "not found".
TEST(CliTag, UnwritableFormatsAndNonFilesAreErrors) {
  if (!QFile::exists(Valmora())) GTEST_SKIP() << "valmora not built";
  VALMORA_REQUIRE_TOOL("ffmpeg");
  const QString wav = ToneWav();
  const struct {
    const char* name;
    QStringList codec;
    const char* format;
  } kCases[] = {
      {"song.flac", {"-c:a", "flac"}, "FLAC"},
      {"song.m4a", {"-c:a", "aac"}, "M4A"},
      {"song.oga", {"-c:a", "libvorbis"}, "OGA"},
      {"flac.ogg", {"-c:a", "flac"}, "Ogg FLAC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString file = NewFolder() + c.name;
    ASSERT_TRUE(testsupport::FfmpegEncode(wav, file, c.codec));
    const QByteArray before = ReadAll(file);
    QProcess p;
    p.start(Valmora(), {"--station", RunFolder(), "tag", file, "--write", "title=X"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("the tag of %1 files cannot be written").arg(c.format))) << err.toStdString();
    EXPECT_EQ(ReadAll(file), before);
  }

  const QString folder = NewFolder() + "album.mp3";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString fifo = NewFolder() + "pipe.mp3";
  // Opening a FIFO for reading blocks until a writer appears, so a program that opened it before
  // checking its kind would run into the 30 second wait.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  for (const auto& [path, kind] : {std::pair{folder, "a folder"}, std::pair{fifo, "a FIFO"}}) {
    for (const QStringList& extra : {QStringList{}, QStringList{"--write", "title=X"}}) {
      QProcess p;
      p.start(Valmora(), QStringList{"--station", RunFolder(), "tag", path} + extra);
      ASSERT_TRUE(p.waitForFinished(30000));
      EXPECT_EQ(p.exitCode(), 1);
      EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).trimmed(), "valmora: " + path + ": " + kind + ", not a file");
    }
  }
}

}  // namespace
