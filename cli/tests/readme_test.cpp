// What a new station finds: the demo station that scripts/run makes (scripts/make-demo), every
// example of the README's command-line section run on it as written, and the first start of the
// player showing the demo in Main while a later start keeps what the operator left.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"

namespace {

// The command lines of the README's code block under the heading `heading`.
QStringList ReadmeExamples(const QString& heading) {
  QFile file(QStringLiteral(VALMORA_SOURCE_DIR "/README.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  QStringList examples;
  const qsizetype at = lines.indexOf(heading);
  if (at < 0) return {};
  bool inBlock = false;
  for (qsizetype i = at + 1; i < lines.size(); ++i) {
    if (lines[i].startsWith("```")) {
      if (inBlock) break;
      inBlock = true;
    } else if (inBlock && !lines[i].trimmed().isEmpty()) {
      examples << lines[i];
    }
  }
  return examples;
}

class DemoStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "lame", "oggenc", "ffprobe"})
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("VALMORA_STATION", station_.Folder());
    environment_.insert("VALMORA_BIN", testsupport::ProgramFile("valmora"));
    environment_.insert("PATH", QFileInfo(testsupport::ProgramFile("valmora")).absolutePath() + ":" +
                                    environment_.value("PATH"));
    environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(Run("bash", {QStringLiteral(VALMORA_SOURCE_DIR "/scripts/make-demo"), station_.Folder()}), 0)
        << errors_.toStdString();
  }
  // Runs `program` in the station folder; its standard output and error are kept in output_.
  int Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(station_.Folder());
    process.start(program, args);
    if (!process.waitForFinished(120000)) return -1;
    output_ = QString::fromUtf8(process.readAllStandardOutput());
    errors_ = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  QByteArray FileBytes(const QString& relative) const {
    QFile file(station_.Path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  testsupport::TempStation station_;
  QTemporaryDir runtime_;
  QProcessEnvironment environment_;
  QString output_, errors_;
};

TEST_F(DemoStationTest, EveryReadmeExampleRunsOnTheDemoStationAsWritten) {
  EXPECT_EQ(QFileInfo(station_.Path("Database/Base.dfs")).size(), 5 * 424);
  EXPECT_TRUE(QFileInfo::exists(station_.Path("Presets/Generator/Day.prs")));

  const QStringList examples = ReadmeExamples("## `valmora`, the command-line companion");
  ASSERT_GE(examples.size(), 8);
  for (const QString& example : examples) {
    ASSERT_TRUE(example.startsWith("valmora ")) << example.toStdString();
    EXPECT_EQ(Run("bash", {"-c", example}), 0) << example.toStdString() << "\n" << errors_.toStdString();
    EXPECT_FALSE(output_.trimmed().isEmpty()) << example.toStdString();
    if (example.contains(" search ")) {
      EXPECT_EQ(output_.count("\"artist\":\"Demo Band\""), 2) << output_.toStdString();
    }
  }
  EXPECT_EQ(ReadM3u(station_.Path("Temp/Stack.m3u")).size(), 10);
  EXPECT_GT(QFileInfo(station_.Path("Temp/air.wav")).size(), 44);

  // Making the demo again changes nothing that is there.
  const QByteArray catalogue = FileBytes("Database/Base.dfs");
  ASSERT_EQ(Run("bash", {QStringLiteral(VALMORA_SOURCE_DIR "/scripts/make-demo"), station_.Folder()}), 0);
  EXPECT_EQ(output_, QString());
  EXPECT_EQ(FileBytes("Database/Base.dfs"), catalogue);

  // A station folder named for the first time (VALMORA_STATION of a new channel) gets the
  // skeleton and the demo.
  const QString fresh = station_.Path("Channel 2");
  ASSERT_EQ(Run("bash", {QStringLiteral(VALMORA_SOURCE_DIR "/scripts/make-demo"), fresh}), 0) << errors_.toStdString();
  for (const char* file : {"system.ini", "player.ini", "Lang", "Database/Base.dfs", "Profile/Default.m3u"})
    EXPECT_TRUE(QFileInfo::exists(fresh + "/" + file)) << file;
}

TEST_F(DemoStationTest, TheFirstStartShowsTheDemoInMainAndALaterStartKeepsWhatWasLeft) {
  const QString player = testsupport::ProgramFile("player");
  if (!QFile::exists(player)) GTEST_SKIP() << "player not built";
  // Starts the player, reads the number of rows in Main once it answers (-1 when it never
  // does, or ends first) and ends it as the end of a session would.
  const auto startAndStop = [&](int* rows) {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setWorkingDirectory(station_.Folder());
    process.start(player, {});
    ASSERT_TRUE(process.waitForStarted());
    *rows = -1;
    // While the player starts, each round waits for it to end for 20 ms: polled, never slept.
    for (int i = 0; i < 500 && *rows < 0 && !process.waitForFinished(20); ++i)
      if (Run(testsupport::ProgramFile("valmora"), {"player", "status", "--timeout", "1"}) == 0)
        *rows = QJsonDocument::fromJson(output_.toUtf8()).object().value("main_rows").toInt(-1);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
  };

  int rows = 0;
  startAndStop(&rows);
  EXPECT_EQ(rows, 5);
  const QList<M3uEntry> saved = ReadM3u(station_.Path("Profile/Default.m3u"));
  ASSERT_EQ(saved.size(), 5);
  EXPECT_TRUE(QFileInfo(saved.at(0).path).isFile()) << saved.at(0).path.toStdString();

  // The operator left one row; the next run of the demo maker and the next start keep it.
  ASSERT_TRUE(WriteM3u(station_.Path("Profile/Default.m3u"), {saved.at(2)}));
  ASSERT_EQ(Run("bash", {QStringLiteral(VALMORA_SOURCE_DIR "/scripts/make-demo"), station_.Folder()}), 0);
  startAndStop(&rows);
  EXPECT_EQ(rows, 1);
}

// The folder of the programs is a station folder: test programs, peers and stubs are built
// elsewhere (build/tests), so only the suite's programs (and the encoder helper the player
// starts) are executables there.
TEST(BuildLayout, TheProgramsFolderHoldsOnlyThePrograms) {
  const QDir bin(QFileInfo(testsupport::ProgramFile("valmora")).absolutePath());
  QStringList executables;
  for (const QFileInfo& file : bin.entryInfoList(QDir::Files | QDir::Executable))
    if (!file.fileName().endsWith(".ini")) executables << file.fileName();
  executables.sort();
  EXPECT_EQ(executables, QStringList({"Base", "Weaver", "player", "valmora", "valmora-encoder"}));
}

}  // namespace
