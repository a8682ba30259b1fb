#include "common/util/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <algorithm>
#include <iterator>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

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

// A save killed midway leaves its hidden temporary; the next save of that file removes the ones
// whose process is gone or that nobody has written to for an hour, and nothing else.
TEST(AtomicFileStaleTemporaries, TheNextSaveRemovesThoseOfDeadSaves) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Base.dfs");
  const QString alive = QString::number(::getpid());
  struct Case {
    QString name;
    bool old;  // last written two hours ago
    bool removed;
  };
  const Case cases[] = {
      {".Base.dfs.1073741823-k3x.tmp", false, true},     // its process is gone
      {".Base.dfs." + alive + "-a1.tmp", false, false},  // a save running now
      {".Base.dfs." + alive + "-b2.tmp", true, true},    // the id since taken by another process
      {".Base.dfs.zz9.tmp", false, false},               // no process id: kept while fresh
      {".Base.dfs.zz8.tmp", true, true},
      {".Other.dfs.1073741823-k3x.tmp", true, false},    // another file's
      {".Base.dfs.x.1073741823-k3x.tmp", true, false},   // not a temporary of this file's pattern
      {"Base.dfs.1073741823-k3x.tmp", true, false},      // not hidden: not one of ours
  };
  for (const Case& c : cases) {
    QFile file(dir.filePath(c.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("partial");
    file.flush();
    if (c.old) {
      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    file.close();
  }
  ASSERT_TRUE(WriteFileAtomic(path, "saved"));
  const QStringList left = FolderEntries(dir.path());
  for (const Case& c : cases) EXPECT_EQ(left.contains(c.name), !c.removed) << c.name.toStdString();
  EXPECT_TRUE(left.contains("Base.dfs"));
  EXPECT_EQ(left.size(), 1 + std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return !c.removed; }));
}

// A save keeps the replaced file's owner and group (root saving a station user's file) and its
// mode, and a file with other hard links stays one file with all of them.
TEST(AtomicFileTest, SavesKeepOwnerGroupModeAndHardLinks) {
  QTemporaryDir dir;
  const QString path = dir.filePath("player.ini");
  const QByteArray name = QFile::encodeName(path);
  ASSERT_TRUE(WriteFileAtomic(path, "first"));
  struct stat before {};
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(name.constData(), 0640), 0);
  ASSERT_EQ(::stat(name.constData(), &before), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "second"));
  struct stat after {};
  ASSERT_EQ(::stat(name.constData(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  const QString other = dir.filePath("linked.ini");
  ASSERT_EQ(::link(name.constData(), QFile::encodeName(other).constData()), 0);
  QString error;
  ASSERT_TRUE(WriteFileAtomic(path, "third, longer than the second", &error)) << error.toStdString();
  ASSERT_TRUE(WriteFileAtomic(other, "fourth"));
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, "fourth");
  struct stat linked {};
  ASSERT_EQ(::stat(name.constData(), &linked), 0);
  EXPECT_EQ(linked.st_ino, after.st_ino);
  EXPECT_EQ(linked.st_nlink, 2u);
  EXPECT_EQ(linked.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"linked.ini", "player.ini"}));  // no copy left beside
}

// A settings file, playlist or schedule named by a FIFO or a device must not hang or run away:
// only regular files (also through a link) are read.
TEST(ReadWholeFileTest, ReadsRegularFilesOnlyAndNeverBlocks) {
  QTemporaryDir dir;
  const QString regular = dir.filePath("list.m3u");
  QFile f(regular);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#EXTM3U\r\n");
  f.close();
  const QString link = dir.filePath("link.m3u");
  ASSERT_TRUE(QFile::link(regular, link));
  const QString fifo = dir.filePath("fifo.m3u");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString device = dir.filePath("zero.prf");
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  QByteArray data;
  EXPECT_TRUE(ReadWholeFile(regular, data));
  EXPECT_EQ(data, QByteArray("#EXTM3U\r\n"));
  EXPECT_TRUE(ReadWholeFile(link, data));
  for (const QString& path : {fifo, device, dir.path(), dir.filePath("missing.m3u")})
    EXPECT_FALSE(ReadWholeFile(path, data)) << path.toStdString();
}
