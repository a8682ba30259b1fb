#include "common/util/atomic_file.h"

#include "common/util/regular_file.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A temporary file left by a save that did not finish (killed, or the machine stopped) is
// removed by the next save of the same file. Temporaries are named "." + name + "." + the
// saving process's id + "-" + a random part + ".tmp" (earlier versions: without the process
// id); one whose process is gone is stale, and so is any that has not been written to for an
// hour (a process id used again by another process, or a name without one).
constexpr qint64 kStaleTemporarySeconds = 3600;

void RemoveStaleTemporaries(const QString& folder, const QString& fileName) {
  const QString prefix = QStringLiteral(".") + fileName + QStringLiteral(".");
  static const QRegularExpression kOwned(QStringLiteral("^([0-9]+)-[0-9a-z]+$"));
  static const QRegularExpression kUnowned(QStringLiteral("^[0-9a-z]+$"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QDirIterator it(folder, {QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    if (!name.startsWith(prefix) || name.size() <= prefix.size() + 4) continue;
    const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    const QRegularExpressionMatch owned = kOwned.match(middle);
    if (!owned.hasMatch() && !kUnowned.match(middle).hasMatch()) continue;
    bool stale = it.fileInfo().lastModified().secsTo(now) > kStaleTemporarySeconds;
    if (owned.hasMatch()) {
      bool ok = false;
      const qlonglong pid = owned.captured(1).toLongLong(&ok);
      // Gone: no such process (a process of another user still counts as alive).
      if (ok && pid > 0 && (pid > INT32_MAX || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)))
        stale = true;
    }
    if (stale) QFile::remove(it.filePath());
  }
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Fail(const QString& what, int err) {
  error_ = what + ": " + SystemError(err);
  return false;
}

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.constData());
  fd_ = -1;
}

bool AtomicFileWriter::Open(const QString& path, QString* error) {
  Abandon();
  error_.clear();
  written_ = 0;
  const auto failed = [&] {
    if (error) *error = error_;
    return false;
  };
  if (path.isEmpty()) {
    error_ = QStringLiteral("no file name");
    return failed();
  }
  // Through a symbolic link the file it points to is replaced, and the link stays.
  target_ = path;
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    if (!resolved.isEmpty()) target_ = resolved;
  }
  const QFileInfo targetInfo(target_);
  if (targetInfo.isDir()) return Fail(target_, EISDIR), failed();
  targetBytes_ = QFile::encodeName(targetInfo.absoluteFilePath());
  folderBytes_ = QFile::encodeName(targetInfo.absolutePath());
  // The rename would replace a read-only file as easily as any other; a file the operator made
  // read-only (a locked profile) is refused as a write into it would be. The mode bits count
  // too, so the lock also holds for root, whom access() never refuses.
  struct stat old {};
  replacing_ = ::stat(targetBytes_.constData(), &old) == 0;
  oldMode_ = replacing_ ? (old.st_mode & 07777) : 0;
  oldOwner_ = replacing_ ? old.st_uid : 0;
  oldGroup_ = replacing_ ? old.st_gid : 0;
  hardLinked_ = replacing_ && S_ISREG(old.st_mode) && old.st_nlink > 1;
  if (replacing_ && ((old.st_mode & 0222) == 0 || ::access(targetBytes_.constData(), W_OK) != 0))
    return Fail(target_, EACCES), failed();

  // The temporary file sits in the same folder, so the rename never crosses file systems. It is
  // created with 0666 so that the umask applies; a replaced file's permissions are kept on Commit.
  // A file closed to others (a settings file holding passwords) is never open to them meanwhile:
  // its temporary is made with its own permission bits.
  RemoveStaleTemporaries(targetInfo.absolutePath(), targetInfo.fileName());
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = folderBytes_ + "/." + QFile::encodeName(targetInfo.fileName()) + "." +
                 QByteArray::number(static_cast<qint64>(::getpid())) + "-" +
                 QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    // Read and write: a hard-linked target is filled from it in place.
    fd_ = ::open(temporary_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing_ ? (oldMode_ & 0666) | 0600 : 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) return Fail(targetInfo.absolutePath(), errno), failed();
  return true;
}

bool AtomicFileWriter::Write(const char* data, qsizetype size, bool startWriteback) {
  if (fd_ < 0) return false;
  const long long first = written_;
  const qsizetype total = size;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Abandon();
      return Fail(target_, err);
    }
    data += n;
    size -= n;
  }
  written_ += total;
#ifdef __linux__
  if (startWriteback)
    ::sync_file_range(fd_, static_cast<off_t>(first), static_cast<off_t>(total), SYNC_FILE_RANGE_WRITE);  // a hint only
#else
  (void)startWriteback;
  (void)first;
#endif
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return false;
  if (::fsync(fd_) != 0) {
    const int err = errno;
    Abandon();
    return Fail(target_, err);
  }
  if (hardLinked_) return InPlace();
  if (replacing_) {
    // Best effort, in this order (a change of owner clears the set-id bits): root keeps the
    // owner and the group, others at least a group they belong to.
    const bool ownerKept = ::fchown(fd_, oldOwner_, oldGroup_) == 0;
    if (!ownerKept && ::fchown(fd_, static_cast<uid_t>(-1), oldGroup_) != 0) {
      // The group is not one of this user's: the new file has this user's group.
    }
    ::fchmod(fd_, oldMode_);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    const int err = errno;
    ::unlink(temporary_.constData());
    return Fail(target_, err);
  }
  if (::rename(temporary_.constData(), targetBytes_.constData()) != 0) {
    const int err = errno;
    ::unlink(temporary_.constData());
    return Fail(target_, err);
  }
  // The rename itself reaches the disk only when the folder is flushed.
  const int folderFd = ::open(folderBytes_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

namespace {

// Copies all of `from` (from its start) over `to` and cuts `to` to that length; false with errno.
bool CopyOver(int from, int to) {
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::pwrite(to, buffer + done, static_cast<size_t>(got - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      done += n;
    }
    offset += got;
  }
  return ::ftruncate(to, offset) == 0 && ::fsync(to) == 0;
}

}  // namespace

bool AtomicFileWriter::InPlace() {
  const int newContent = fd_;
  fd_ = -1;
  const auto finish = [&](int err) {
    ::close(newContent);
    ::unlink(temporary_.constData());
    return err == 0 ? true : Fail(target_, err);
  };
  const QByteArray backupName = temporary_.chopped(4) + ".old";
  const int target = ::open(targetBytes_.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (target < 0) return finish(errno);
  const int backup = ::open(backupName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (backup < 0) {
    const int err = errno;
    ::close(target);
    return finish(err);
  }
  int err = 0;
  if (!CopyOver(target, backup)) {
    err = errno;
  } else if (!CopyOver(newContent, target)) {
    err = errno;
    // The old content goes back; if even that fails its copy stays beside the file.
    if (!CopyOver(backup, target)) {
      ::close(backup);
      ::close(target);
      ::close(newContent);
      ::unlink(temporary_.constData());
      return Fail(target_ + " (its old content is in " + QFile::decodeName(backupName) + ")", err);
    }
  }
  ::close(backup);
  ::unlink(backupName.constData());
  ::close(target);
  return finish(err);
}

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error) {
  AtomicFileWriter writer;
  const bool ok = writer.Open(path, error) && writer.Write(data.constData(), data.size()) && writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

bool ReadWholeFile(const QString& path, QByteArray& data) {
  // Settings, playlists, schedules and catalogues are regular files: a FIFO or a device named like
  // one would block the program or never end.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  data = file.readAll();
  return file.error() == QFileDevice::NoError;
}
