// The valmora commands of the shared utilities, run as a script would run them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/util/atomic_file.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

QString ValmoraPath() {
  // VALMORA_TEST_BIN replaces only the directory; "/valmora" is appended either way.
  const QString bin = qEnvironmentVariable("VALMORA_TEST_BIN", QStringLiteral(VALMORA_BINARY_DIR "/bin"));
  return bin + "/valmora";
}

class CliUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a missing program is not
    // reported as a failure.
    if (!QFileInfo(ValmoraPath()).isExecutable()) GTEST_SKIP() << "valmora is not built";
  }
  ToolRun Run(const QStringList& args) {
    QProcess p;
    // The arguments go to the program without a shell, so an empty one or a path with spaces
    // arrives intact.
    p.start(ValmoraPath(), QStringList{"--station", dir_.path()} + args);
    // A timeout marks the test failed but does not leave Run; the result is still collected.
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    // EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(WriteFileAtomic(dir_.filePath(name), bytes));
    return dir_.filePath(name);
  }
  QTemporaryDir dir_;
};

TEST_F(CliUtilTest, M3uSeconds) {
  ToolRun r = Run({"m3u-seconds", Write("a.m3u", "#EXTM3U\r\n#EXTINF:61,A\r\na.mp3\r\n#EXTINF:9,B\r\nb.mp3\r\n")});
  EXPECT_EQ(r.exitCode, 0);
  // 61 + 9 seconds from the two EXTINF lines.
  EXPECT_EQ(r.out, "70\n");

  const QString missing = dir_.filePath("none.m3u");
  r = Run({"m3u-seconds", missing});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err, QString::fromUtf8("valmora: Error: Плейлист \"") + missing + QString::fromUtf8("\" не найден!\n"));

  // A file that is there but cannot be read is an error, not a total of 0 (procfs gives an
  // I/O error on reading its own process memory from the start, even to root).
  r = Run({"m3u-seconds", "/proc/self/mem"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err, "valmora: cannot read /proc/self/mem\n");

  // A missing argument gives 2, distinct from the 1 of an unreadable file.
  EXPECT_EQ(Run({"m3u-seconds"}).exitCode, 2);
}

TEST_F(CliUtilTest, IniGet) {
  const QString ini = Write("player.ini", "[Options]\r\nThreshold = 40 \r\n");
  // Section and key are found in another case, and the spaces around 40 are dropped.
  ToolRun r = Run({"ini", "get", ini, "options", "threshold"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "40\n");

  r = Run({"ini", "get", ini, "Options", "Missing", "--default", "7"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "7\n");

  // Without a default a missing key fails, and empty output keeps a script from taking the message
  // for a value.
  r = Run({"ini", "get", ini, "Options", "Missing"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_FALSE(r.err.isEmpty());

  // An empty default still counts as given, even when the file itself is missing: success and a
  // bare line end.
  r = Run({"ini", "get", dir_.filePath("none.ini"), "A", "B", "--default", ""});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "\n");

  EXPECT_EQ(Run({"ini", "set", ini, "Options", "Threshold"}).exitCode, 2);
  EXPECT_TRUE(Run({"--help"}).out.contains("ini get FILE SECTION KEY [--default TEXT]"));
}

}  // namespace
