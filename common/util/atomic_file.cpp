#include "common/util/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool Fail(QString* error, const QString& what, int err) {
  if (error) *error = what + ": " + SystemError(err);
  return false;
}

bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error) {
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("no file name");
    return false;
  }
  // Through a symbolic link the file it points to is replaced, and the link stays.
  QString target = path;
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    if (!resolved.isEmpty()) target = resolved;
  }
  const QFileInfo targetInfo(target);
  if (targetInfo.isDir()) return Fail(error, target, EISDIR);
  const QByteArray targetBytes = QFile::encodeName(targetInfo.absoluteFilePath());
  const QByteArray folderBytes = QFile::encodeName(targetInfo.absolutePath());
  // The rename would replace a read-only file as easily as any other; a file the operator made
  // read-only (a locked profile) is refused as a write into it would be. The mode bits count
  // too, so the lock also holds for root, whom access() never refuses.
  struct stat old {};
  const bool replacing = ::stat(targetBytes.constData(), &old) == 0;
  if (replacing && ((old.st_mode & 0222) == 0 || ::access(targetBytes.constData(), W_OK) != 0))
    return Fail(error, target, EACCES);

  // The temporary file sits in the same folder, so the rename never crosses file systems. It is
  // created with 0666 so that the umask applies; a replaced file's permissions are kept below.
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folderBytes + "/." + QFile::encodeName(targetInfo.fileName()) + "." +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(error, targetInfo.absolutePath(), errno);

  const auto abandon = [&](const QString& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(temporary.constData());
    return Fail(error, what, err);
  };
  if (!WriteAll(fd, data.constData(), data.size())) return abandon(target);
  if (::fsync(fd) != 0) return abandon(target);
  if (replacing) ::fchmod(fd, old.st_mode & 07777);  // best effort: a foreign owner's file may refuse it
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    return Fail(error, target, err);
  }
  if (::rename(temporary.constData(), targetBytes.constData()) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    return Fail(error, target, err);
  }
  // The rename itself reaches the disk only when the folder is flushed.
  const int folderFd = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

bool ReadWholeFile(const QString& path, QByteArray& data) {
  if (QFileInfo(path).isDir()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  data = file.readAll();
  return file.error() == QFileDevice::NoError;
}
