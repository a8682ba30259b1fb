/*
 * Sorts what a path names into kinds, words each kind for messages, and opens a path only when it
 * names a regular file. Opening does its own stat, so KindOfFile need not be called first, and
 * tests the kind again on the descriptor. The caller owns the descriptor it gets.
 */
#include "common/util/regular_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode)) return FileKind::CharDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

}  // namespace

FileKind KindOfFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (name.isEmpty()) return FileKind::Missing;
  if (::stat(name.constData(), &st) == 0) return KindOfMode(st.st_mode);
  // stat follows links and so fails on a link whose target is gone; lstat looks at the link itself
  // and tells that case from a missing name.
  if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) return FileKind::DanglingLink;
  return FileKind::Missing;
}

QString FileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return QString();
    case FileKind::Missing: return QStringLiteral("not found");
    case FileKind::Folder: return QStringLiteral("a folder");
    case FileKind::Fifo: return QStringLiteral("a FIFO");
    case FileKind::CharDevice: return QStringLiteral("a character device");
    case FileKind::BlockDevice: return QStringLiteral("a block device");
    case FileKind::Socket: return QStringLiteral("a socket");
    case FileKind::DanglingLink: return QStringLiteral("a link to nothing");
    case FileKind::Other: return QStringLiteral("not a regular file");
  }
  return QString();
}

int OpenRegularFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (name.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  if (::stat(name.constData(), &st) != 0) return -1;
  // A device is never opened: opening one can have effects of its own (a tape rewinds).
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // O_NONBLOCK lets the open return at once if a FIFO without a writer has taken the name since
  // the stat; O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Worked out before close, which may overwrite errno.
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = code;
    return -1;
  }
  // Only O_NONBLOCK is cleared, so the caller gets blocking reads and the other status flags stay.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}
