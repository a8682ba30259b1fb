// A second start given a path relative to its own working folder: the running player, which
// has another working folder, gets the absolute path.
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/testsupport/testsupport.h"

namespace {

// The next line of `process` starting with `prefix` (empty when none came within 20 s).
QByteArray NextLine(QProcess& process, const QByteArray& prefix) {
  // Lines with another prefix are dropped for good, so prefixes must be asked for in the order the
  // process prints them. The wait begins anew whenever output arrives.
  for (;;) {
    // Buffered lines are used up before waiting, since waitForReadyRead reports only new data.
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      if (line.startsWith(prefix)) return line;
    }
    if (!process.waitForReadyRead(20000)) return QByteArray();
  }
}

TEST(InstanceRelativePath, RelativePathsOfASecondStartAreHandedOverAbsolute) {
  QTemporaryDir runtime, home, callerFolder;
  testsupport::TempStation station;
  QFile ini(station.Path("player.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // NoCopy=1 makes a second start hand over its verb instead of running beside the first.
  ini.write("[Options]\r\nNoCopy=1\r\nShellExt=0\r\n");
  ini.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  environment.insert("VALMORA_STATION", station.Folder());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_DATA_HOME", home.path() + "/data");
  environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
  const QString program = QCoreApplication::applicationDirPath() + "/frame_player_stub";

  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(program, {});
  // The first must be up before another starts, or there would be no player to take the path.
  ASSERT_FALSE(NextLine(first, "ready ").isEmpty());

  // For a caller folder /tmp/abc the expected paths are /tmp/abc/music/song.mp3 and, with the ".."
  // resolved, /tmp/evening.m3u; an absolute path passes unchanged.
  const struct {
    QStringList args;
    QByteArray expected;
  } cases[] = {
      {{"file", "music/song.mp3"}, "file " + QFile::encodeName(callerFolder.path()) + "/music/song.mp3"},
      {{"list", "../evening.m3u"}, "list " + QFile::encodeName(QDir::cleanPath(callerFolder.path() + "/..")) + "/evening.m3u"},
      {{"file", "/music/absolute.mp3"}, "file /music/absolute.mp3"},
  };
  for (const auto& c : cases) {
    QProcess second;
    second.setProcessEnvironment(environment);
    // Only the second start gets this folder; the first keeps the test's own, so a path resolved
    // there would come out wrong.
    second.setWorkingDirectory(callerFolder.path());
    second.start(program, c.args);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(NextLine(first, c.args[0].toUtf8() + " "), c.expected);
  }

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  // A player still running 10 s after SIGTERM is killed, so that no process is left behind.
  if (!first.waitForFinished(10000)) first.kill();
  first.waitForFinished(5000);
}

}  // namespace
