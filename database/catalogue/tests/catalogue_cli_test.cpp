// valmora scan, dump and search, run as a script would run them (skipped when valmora is not built).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "database/catalogue/catalogue_file.h"

namespace {

// Drives the built valmora program as a child process and checks its exit codes, output lines and
// error text. For each test the fixture makes a new temporary folder holding one tagged and one
// untagged MP3, and Run starts the program with that folder as its station and waits for the end.
// Successive runs in a test share state through the .dfs file on disk, so the order of the scans
// decides the counts expected later. The test of waiting starts its own QProcess, because it has
// to act while the scan is still running.
struct ToolRun {
  int exitCode = -1;
  QStringList lines;
  QString err;
};

// The variable names a folder, not the program: "/valmora" is appended to it just as to the
// build's bin folder.
QString ValmoraPath() {
  return qEnvironmentVariable("VALMORA_TEST_BIN", QStringLiteral(VALMORA_BINARY_DIR "/bin")) + "/valmora";
}

class CatalogueCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, and gtest then leaves out the test's body as well.
    if (!QFileInfo(ValmoraPath()).isExecutable()) GTEST_SKIP() << "valmora is not built";
    VALMORA_REQUIRE_TOOL("lame");
    const QString wav = dir_.filePath("tone.wav");
    ASSERT_TRUE(testsupport::WriteWav(wav, testsupport::MakeTone({{0.3, 440, 0.5}}, 44100, 1), 44100, 1));
    QDir().mkpath(Music());
    ASSERT_TRUE(testsupport::RunTool("lame", {"--quiet", "--id3v1-only", "--tt", "Sonne", "--ta", "Rammstein", wav,
                                              Music() + "/tagged.mp3"}));
    // No tag options here, so the file name is the only source of the artist "Kino" expected
    // below.
    ASSERT_TRUE(testsupport::RunTool("lame", {"--quiet", wav, Music() + "/Kino - Gruppa krovi.mp3"}));
  }
  QString Music() const { return dir_.filePath("music"); }
  // Empty output lines are dropped, so the size of `lines` is the number of lines with text. A
  // timeout is recorded as a failure but does not stop the test.
  ToolRun Run(const QStringList& args) {
    QProcess p;
    p.start(ValmoraPath(), QStringList{"--station", dir_.path()} + args);
    EXPECT_TRUE(p.waitForFinished(20000));
    ToolRun run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                QString::fromUtf8(p.readAllStandardError())};
    return run;
  }
  // A line that is not a JSON object gives an empty object, which the key count in the dump test
  // then catches.
  static QJsonObject Json(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }
  QTemporaryDir dir_;
};

TEST_F(CatalogueCliTest, ScanAddsToTheFileDumpPrintsEveryRecordAndSearchPrintsTheHits) {
  const QString db = dir_.filePath("base.dfs");
  ToolRun run = Run({"scan", Music(), "--db", db});  // the defaults: files without a tag by their names
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.lines, QStringList({"2"}));
  // The printed number is the catalogue's total, not what was added: the same two files are
  // appended again, 2 + 2 = 4.
  run = Run({"scan", Music(), "--db", db});
  EXPECT_EQ(run.lines, QStringList({"4"}));

  // NoEmpty without ParseFN leaves the untagged file out.
  ASSERT_TRUE(WriteFileAtomic(dir_.filePath("Base.ini"), "[Options]\r\nNoEmpty=1\r\nParseFN=0\r\nCountTime=0\r\n"));
  run = Run({"scan", Music(), "--db", db, "--options", dir_.filePath("Base.ini")});
  EXPECT_EQ(run.lines, QStringList({"5"}));

  run = Run({"dump", db});
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.lines.size(), 5);
  int tagged = 0;
  for (const QString& line : run.lines) {
    const QJsonObject o = Json(line);
    ASSERT_EQ(o.keys().size(), 9) << line.toStdString();
    if (o["file"].toString().endsWith("tagged.mp3")) {
      ++tagged;
      EXPECT_EQ(o["title"].toString(), QString("Sonne"));
      EXPECT_EQ(o["artist"].toString(), QString("Rammstein"));
      EXPECT_EQ(o["size"].toInteger(), QFileInfo(Music() + "/tagged.mp3").size());
    } else {
      EXPECT_EQ(o["artist"].toString(), QString("Kino"));
    }
  }
  // The tagged file came in with all three scans, the untagged one with the first two: 3 + 2 = 5
  // records.
  EXPECT_EQ(tagged, 3);

  run = Run({"search", db, "--field", "1", "--text", "RAMM"});  // field 1: the artist
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.lines.size(), 3);
  EXPECT_EQ(Json(run.lines[0])["artist"].toString(), QString("Rammstein"));
  run = Run({"search", db, "--field", "0", "--text", "gruppa"});
  EXPECT_EQ(run.lines.size(), 2);
}

TEST_F(CatalogueCliTest, WrongArgumentsAndMissingFilesFail) {
  // Field 8 is past the last one (0..7) and gives 2 although the file is missing too; the same
  // call with a valid field gives 1.
  EXPECT_EQ(Run({"search", dir_.filePath("x.dfs"), "--field", "8", "--text", "a"}).exitCode, 2);
  EXPECT_EQ(Run({"search", dir_.filePath("x.dfs"), "--field", "1", "--text", "a"}).exitCode, 1);
  EXPECT_EQ(Run({"dump", dir_.filePath("x.dfs")}).exitCode, 1);
  EXPECT_EQ(Run({"scan", dir_.filePath("nowhere"), "--db", dir_.filePath("x.dfs")}).exitCode, 1);
  EXPECT_EQ(Run({"scan", Music()}).exitCode, 2);
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("x.dfs")));
}

// A scan into a catalogue another program is changing waits until that one has saved, then
// adds to what it saved (both used to report success and the first save's records were lost).
TEST_F(CatalogueCliTest, AScanWaitsForAnotherChangeOfTheSameCatalogue) {
  const QString db = dir_.filePath("base.dfs");
  CatalogueFileLock other;
  ASSERT_EQ(other.TryLock(db), CatalogueFileLock::Result::Locked);
  QProcess scan;
  scan.start(ValmoraPath(), {"--station", dir_.path(), "scan", Music(), "--db", db});
  QByteArray err;
  // At most 500 rounds of 20 ms, about ten seconds. The message comes on standard error, which is
  // collected after each short wait.
  for (int i = 0; i < 500 && !err.contains("waiting"); ++i) {
    scan.waitForReadyRead(20);
    err += scan.readAllStandardError();
  }
  EXPECT_TRUE(err.contains("another program is changing it")) << err.toStdString();
  EXPECT_EQ(scan.state(), QProcess::Running);
  CatalogueRecord saved;
  saved.Clear();
  saved.artist.Set("Saved meanwhile");
  // Saved while the lock is still held, so the scan must read the file after its wait: 1 saved + 2
  // scanned = 3.
  ASSERT_TRUE(WriteCatalogueFile(db, {saved}));
  other.Unlock();
  ASSERT_TRUE(scan.waitForFinished(20000));
  EXPECT_EQ(scan.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(scan.readAllStandardOutput()).trimmed(), QString("3"));
  const ToolRun dump = Run({"dump", db});
  EXPECT_EQ(dump.lines.filter("Saved meanwhile").size(), 1);
}

// A catalogue that cannot be read (a folder, a FIFO, which used to block the read) is an error
// line with the command's prefix, like every error of valmora.
TEST_F(CatalogueCliTest, SearchErrorsAreValmoraErrorLines) {
  const QString fifo = dir_.filePath("pipe.dfs");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  for (const QString& db : {Music(), fifo}) {
    const ToolRun run = Run({"search", db, "--field", "1", "--text", "a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("valmora: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("not a file")) << run.err.toStdString();
    // One line break means the whole error is a single line.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  }
}

}  // namespace
