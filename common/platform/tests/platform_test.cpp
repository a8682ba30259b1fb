/*
 * Tests message reporting, the choice and filling of the station folder, and the desktop
 * registrations. Reporter, folder override and environment are process-wide, so the tests put them
 * back through ScopedEnv, TearDown or an explicit reset. The folder and shell tests build small
 * file trees in a temporary folder, call the function and compare the resulting files byte for
 * byte or by fragment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/platform/shell.h"

namespace {

// Sets (or, with a null value, unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The old state is read in the initialiser list, before the body changes the variable. A null
  // QByteArray() unsets it, while "" sets it to an empty value.
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)),
                                                         old_(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedEnv() {
    // An empty old value alone could not tell "was unset" from "was empty", hence the separate
    // flag.
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so a later check for expected text fails instead
  // of stopping the test here.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
  // the calling test.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList Tree(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) entries.append(QDir(folder).relativeFilePath(it.next()));
  // QDirIterator promises no order, so the list is sorted to be comparable. Capitals sort before
  // small letters: "Temp" comes before "system.ini".
  entries.sort();
  return entries;
}

// ---- messages ----

class RecordingReporter : public MessageReporter {
 public:
  // AskYesNo is not overridden, so a question also lands here, with kind Question, and then
  // returns its default answer.
  void ShowMessage(MessageKind kind, const QString& caption, const QString& text) override {
    shown.append(caption + "|" + text);
    lastKind = kind;
  }
  QStringList shown;
  MessageKind lastKind = MessageKind::Information;
};

TEST(ReportTest, DefaultWritesToStderrAndAnInstalledReporterTakesOver) {
  testing::internal::CaptureStderr();
  ReportMessage(MessageKind::Error, "Error", QString::fromUtf8("Плейлист \"a.m3u\" не найден!"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Плейлист \"a.m3u\" не найден!\n");

  RecordingReporter recorder;
  SetMessageReporter(&recorder);
  ReportMessage(MessageKind::Warning, "Caption", "Text");
  EXPECT_TRUE(Reporter().AskYesNo("Q", "Sure?", false) == false);
  EXPECT_EQ(recorder.shown, (QStringList{"Caption|Text", "Q|Sure?"}));
  EXPECT_EQ(recorder.lastKind, MessageKind::Question);

  // The recorder is a local object that SetMessageReporter does not own, so it must be uninstalled
  // before the test ends.
  SetMessageReporter(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Reporter().AskYesNo("Q", "Sure?", true));  // the default answers the default
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Q: Sure?\n");
  // Still two entries: the question asked after the reset did not reach the recorder.
  EXPECT_EQ(recorder.shown.size(), 2);
}

// ---- program folder ----

class ProgramFolderTest : public ::testing::Test {
 protected:
  // Either system.ini or the Lang folder is enough for SkeletonFolder to accept exe_. "player" is
  // there to show what must not be copied, and Temp to show that an empty folder is.
  void SetUp() override {
    // An "installation": an executable folder with the station skeleton beside it.
    exe_ = root_.filePath("bin") + "/";
    WriteFile(exe_ + "player", "binary");
    WriteFile(exe_ + "system.ini", "[Options]\r\nCodePage=UTF-8\r\n");
    WriteFile(exe_ + "Lang/RU/lang.ini", "[TForm1]\r\n");
    QDir().mkpath(exe_ + "Temp");
  }
  // Clearing the override also drops the cached answer, which may point into this test's temporary
  // folder.
  void TearDown() override { SetProgramFolder(QString()); }
  QTemporaryDir root_;
  QString exe_;
};

TEST_F(ProgramFolderTest, OverrideThenEnvironmentThenExecutableFolder) {
  ScopedEnv station("VALMORA_STATION", root_.filePath("second").toUtf8());
  SetProgramFolder(root_.filePath("explicit"));
  EXPECT_EQ(ProgramFolder(), root_.filePath("explicit") + "/");
  SetProgramFolder(QString());  // cleared: the rules are asked again
  EXPECT_EQ(ProgramFolder(), root_.filePath("second") + "/");

  // Shadows the variable for the rest of the test. Destruction runs in reverse, so "second" comes
  // back first and then the value from before the test.
  ScopedEnv none("VALMORA_STATION", QByteArray());
  EXPECT_EQ(ResolveProgramFolder(exe_, true), exe_);
  EXPECT_EQ(ResolveProgramFolder(exe_.chopped(1), true), exe_);  // always with a trailing "/"
  EXPECT_TRUE(ExecutableFolder().endsWith("/"));
  // Ties the test to its executable's name: renaming the target means changing this string.
  EXPECT_TRUE(QFileInfo::exists(ExecutableFolder() + "test_platform"));
}

TEST_F(ProgramFolderTest, ReadOnlyInstallationUsesTheUserDataFolderFilledFromTheSkeleton) {
  ScopedEnv none("VALMORA_STATION", QByteArray());
  ScopedEnv data("XDG_DATA_HOME", root_.filePath("data").toUtf8());
  const QString user = root_.filePath("data") + "/Valmora/";
  // Differs from the skeleton's system.ini, so the byte comparison below shows whether filling
  // replaced it.
  WriteFile(user + "system.ini", "[Options]\r\nCodePage=CP1251\r\n");  // the station's own, kept

  EXPECT_EQ(ResolveProgramFolder(exe_, false), user);
  EXPECT_EQ(Tree(user), (QStringList{"Lang", "Lang/RU", "Lang/RU/lang.ini", "Temp", "system.ini"}));
  EXPECT_EQ(ReadFile(user + "system.ini"), "[Options]\r\nCodePage=CP1251\r\n");
  EXPECT_FALSE(QFileInfo::exists(user + "player"));  // programs are not station files

  ScopedEnv relative("XDG_DATA_HOME", "relative/path");  // not absolute: ignored, as XDG says
  EXPECT_EQ(ResolveProgramFolder(exe_, false), QDir::homePath() + "/.local/share/Valmora/");
}

TEST_F(ProgramFolderTest, NewNamedStationStartsFromTheSkeleton) {
  const QString named = root_.filePath("stations/second");
  ScopedEnv station("VALMORA_STATION", named.toUtf8());
  // The executable folder is passed as writable, yet the named station wins because it is looked
  // at first.
  EXPECT_EQ(ResolveProgramFolder(exe_, true), named + "/");
  EXPECT_TRUE(QFileInfo::exists(named + "/Lang/RU/lang.ini"));
  // An existing folder is used as it is.
  const QString existing = root_.filePath("existing");
  QDir().mkpath(existing);
  // The folder exists but is empty. Filling depends on the folder's existence and not on its
  // content, so nothing is copied.
  ScopedEnv other("VALMORA_STATION", existing.toUtf8());
  EXPECT_EQ(ResolveProgramFolder(exe_, true), existing + "/");
  EXPECT_TRUE(Tree(existing).isEmpty());
}

// ---- shell ----

class ShellTest : public ::testing::Test {
 protected:
  QString Data(const QString& relative) const { return dir_.filePath("data/" + relative); }
  QString Config(const QString& relative) const { return dir_.filePath("config/" + relative); }
  // Must stay above the ScopedEnv members, whose initialisers call dir_.filePath. They are also
  // destroyed first, so the environment is restored before the folder is removed.
  QTemporaryDir dir_;
  ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data").toUtf8()};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()};
  ScopedEnv path_{"PATH", ""};  // no desktop cache tools started from tests
};

TEST_F(ShellTest, PlayerRegistersMediaAndPlaylistTypes) {
  WriteFile(Config("mimeapps.list"),
            "[Default Applications]\n"
            "text/plain=editor.desktop\n"
            "audio/mpeg=other.desktop\n"
            "\n"
            "[Added Associations]\n"
            "audio/mpeg=other.desktop;\n");
  // The path holds a space, "$", quotes and "%", which take different routes through ExecArgument.
  RegisterShellTypes("/opt/Radio $tation/\"new\" 100%/player");

  const QByteArray media = ReadFile(Data("applications/valmora-player.desktop"));
  // In the file "$" stands as two backslashes and "$": one from quoting, doubled for the string
  // value; the C++ literal doubles them again. "%" becomes "%%", while the %f outside the quotes
  // stays a field code.
  EXPECT_TRUE(media.contains("\nExec=\"/opt/Radio \\\\$tation/\\\\\"new\\\\\" 100%%/player\" file %f\n")) << media.constData();
  EXPECT_TRUE(media.contains("\nMimeType=audio/mpeg;audio/x-wav;audio/x-ms-wma;audio/ogg;audio/x-vorbis+ogg;\n"));
  EXPECT_TRUE(media.startsWith("[Desktop Entry]\nType=Application\n"));
  const QByteArray list = ReadFile(Data("applications/valmora-player-list.desktop"));
  EXPECT_TRUE(list.contains("\" list %f\n"));
  EXPECT_TRUE(list.contains("\nMimeType=audio/x-mpegurl;audio/mpegurl;\n"));

  const QByteArray apps = ReadFile(Config("mimeapps.list"));
  // audio/mpeg is replaced where it stood. audio/x-wav is new and goes after the section's last
  // key line, before the blank line.
  EXPECT_TRUE(apps.startsWith("[Default Applications]\n"
                              "text/plain=editor.desktop\n"
                              "audio/mpeg=valmora-player.desktop\n"
                              "audio/x-wav=valmora-player.desktop\n"))
      << apps.constData();
  EXPECT_TRUE(apps.contains("audio/x-mpegurl=valmora-player-list.desktop\n"));
  EXPECT_TRUE(apps.contains("[Added Associations]\naudio/mpeg=valmora-player.desktop;other.desktop;\n"));

  // A second registration changes nothing.
  RegisterShellTypes("/opt/Radio $tation/\"new\" 100%/player");
  // The id is removed from the association list before it is put in front, so repeating the call
  // gives the same list.
  EXPECT_EQ(ReadFile(Config("mimeapps.list")), apps);
}

TEST_F(ShellTest, AutostartEntryComesAndGoes) {
  EXPECT_FALSE(AutostartEnabled());
  ASSERT_TRUE(SetAutostart(true, "/opt/Radio $tation/player"));
  EXPECT_TRUE(AutostartEnabled());
  const QByteArray entry = ReadFile(Config("autostart/valmora.desktop"));
  EXPECT_TRUE(entry.contains("\nName=Valmora\n"));
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/Radio \\\\$tation/player\"\n")) << entry.constData();
  // ExecArgument returns an empty string for the line break, and SetAutostart fails before it
  // touches the entry written above.
  EXPECT_FALSE(SetAutostart(true, "/opt/a\nb/player"));  // a path that cannot stand in an entry
  ASSERT_TRUE(SetAutostart(false, QString()));
  EXPECT_FALSE(AutostartEnabled());
  EXPECT_TRUE(SetAutostart(false, QString()));  // nothing to remove is no failure
}

TEST_F(ShellTest, DatabaseRegistersItsExtension) {
  // The leading dot is dropped, so ".dfs" gives "valmora-dfs.xml" and "valmora-dfsfile.desktop".
  RegisterExtension(".dfs", "/opt/valmora/Base");
  const QByteArray package = ReadFile(Data("mime/packages/valmora-dfs.xml"));
  EXPECT_TRUE(package.contains("<mime-type type=\"application/x-valmora-dfs\">"));
  EXPECT_TRUE(package.contains("<glob pattern=\"*.dfs\"/>"));
  const QByteArray entry = ReadFile(Data("applications/valmora-dfsfile.desktop"));
  EXPECT_TRUE(entry.contains("\nExec=\"/opt/valmora/Base\" %f\n"));
  EXPECT_TRUE(entry.contains("\nMimeType=application/x-valmora-dfs;\n"));
  EXPECT_TRUE(ReadFile(Config("mimeapps.list")).contains("application/x-valmora-dfs=valmora-dfsfile.desktop\n"));
}

TEST_F(ShellTest, WhatCannotBeRegisteredSafelyIsNotRegistered) {
  RegisterShellTypes("/opt/evil\nExec=rm -rf ~/player");
  RegisterShellTypes("");
  // Dots and slashes fail the plain-character pattern, and so does the empty name below, since at
  // least one character is required.
  RegisterExtension("../../x", "/opt/Base");
  RegisterExtension("", "/opt/Base");
  RegisterExtension("dfs", "/opt/a\rb/Base");
  // The arguments are checked before any write, and the folders are made only when writing, so
  // neither may exist.
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("data")));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("config")));

  // A program of a build tree (this test's own folder) registers nothing.
  EXPECT_FALSE(IsInstalledProgram(QCoreApplication::applicationFilePath()));
  EXPECT_TRUE(IsInstalledProgram("/opt/valmora/player"));
  RegisterShellTypes(QCoreApplication::applicationFilePath());
  RegisterExtension("dfs", QCoreApplication::applicationFilePath());
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("data")));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("config")));

  // Errors are ignored: a data "folder" that is a file.
  WriteFile(dir_.filePath("data"), "not a folder");
  // The applications folder cannot be made below a file, so the entries are not written, but the
  // call still returns normally.
  RegisterShellTypes("/opt/valmora/player");
  EXPECT_EQ(ReadFile(dir_.filePath("data")), "not a folder");
}

TEST_F(ShellTest, DeleteToRecycleBinTakesLongPaths) {
  // Deep enough to pass the 255 characters the old shell buffer held.
  QString folder = dir_.filePath("music");
  while (folder.size() < 300) folder += "/a folder with a long name";
  const QString file = folder + "/track.mp3";
  WriteFile(file, "audio");
  ASSERT_GT(file.size(), 255);
  ASSERT_TRUE(DeleteToRecycleBin(file));
  EXPECT_FALSE(QFileInfo::exists(file));
  // The trash lies below XDG_DATA_HOME, here the test's own data folder, which DeleteToRecycleBin
  // creates first.
  EXPECT_TRUE(QFileInfo::exists(Data("Trash/files/track.mp3")));
  EXPECT_FALSE(DeleteToRecycleBin(file));  // gone already
  EXPECT_FALSE(DeleteToRecycleBin(""));
  ASSERT_TRUE(DeleteToRecycleBin(dir_.filePath("music")));  // a whole folder
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("music")));
}

}  // namespace
