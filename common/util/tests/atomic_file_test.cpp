#include "common/util/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "common/util/tests/file_size_limit.h"

namespace {

QStringList FolderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFileTest, WritesNewFileAndReplacesOldOneKeepingItsPermissions) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.ini");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(path, "first", &error)) << error.toStdString();
  const mode_t umaskValue = umask(0);
  umask(umaskValue);
  EXPECT_EQ(ModeOf(path), 0666 & ~umaskValue);

  chmod(QFile::encodeName(path).constData(), 0640);
  ASSERT_TRUE(WriteFileAtomic(path, QByteArray("second\0with nul", 15)));
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, QByteArray("second\0with nul", 15));
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{"a.ini"});  // no temporary left behind
}

// A read-only file stays as it is, as a write into it would leave it; the mode bits decide even
// for root. Making it writable again lets the save through.
TEST(AtomicFileTest, ReadOnlyFileIsNotReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Default.prf");
  ASSERT_TRUE(WriteFileAtomic(path, "locked"));
  chmod(QFile::encodeName(path).constData(), 0444);
  QString error;
  EXPECT_FALSE(WriteFileAtomic(path, "changed", &error));
  EXPECT_FALSE(error.isEmpty());
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "locked");
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{"Default.prf"});

  chmod(QFile::encodeName(path).constData(), 0644);
  EXPECT_TRUE(WriteFileAtomic(path, "changed"));
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "changed");
}

TEST(AtomicFileTest, WritingThroughASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("real"));
  const QString target = dir.filePath("real/player.ini");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  ASSERT_TRUE(QFile::link(target, dir.filePath("link.ini")));
  ASSERT_TRUE(WriteFileAtomic(dir.filePath("link.ini"), "new"));
  EXPECT_TRUE(QFileInfo(dir.filePath("link.ini")).isSymLink());
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(target, data));
  EXPECT_EQ(data, "new");
}

// A save that fails half way (here: the file-size limit stands in for a full disk or a crash
// during the write) leaves the old file whole and no temporary file behind.
TEST(AtomicFileTest, FailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Default.prf");
  const QByteArray old(3000, 'o');
  ASSERT_TRUE(WriteFileAtomic(path, old));

  QString error;
  bool written = true;
  {
    testsupport::ScopedFileSizeLimit limit(1000);
    written = WriteFileAtomic(path, QByteArray(5000, 'n'), &error);
  }

  EXPECT_FALSE(written);
  EXPECT_FALSE(error.isEmpty());
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, old);
  EXPECT_EQ(FolderEntries(dir.path()), QStringList{"Default.prf"});
}

TEST(AtomicFileTest, FailuresAreReportedNotHidden) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(WriteFileAtomic(dir.filePath("missing/folder/x.ini"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(WriteFileAtomic(dir.path(), "x"));  // a folder is not replaced by a file
  EXPECT_TRUE(QFileInfo(dir.path()).isDir());
  EXPECT_FALSE(WriteFileAtomic(QString(), "x"));

  QByteArray data = "untouched";
  EXPECT_FALSE(ReadWholeFile(dir.filePath("none"), data));
  EXPECT_FALSE(ReadWholeFile(dir.path(), data));
  ASSERT_TRUE(WriteFileAtomic(dir.filePath("empty"), QByteArray()));
  EXPECT_TRUE(ReadWholeFile(dir.filePath("empty"), data));
  EXPECT_TRUE(data.isEmpty());
}

}  // namespace
