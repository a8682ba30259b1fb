#include "common/ipc/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "common/ipc/runtime_folder.h"

namespace ipc {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::TryAcquire(const QString& name, QString* error) {
  Release();
  QString folderError;
  const QString folder = RuntimeFolder(&folderError);
  if (folder.isEmpty()) {
    if (error) *error = folderError;
    return Result::Failed;
  }
  const QByteArray path = QFile::encodeName(folder + QString(name).replace('/', '_'));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return Result::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    // The holder's process id, so that others can tell which process is the instance.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0) != pid.size()) {
      // The lock holds without it; only finding the holder's window by its process fails.
    }
    return Result::Acquired;
  }
  const int reason = errno;
  ::close(fd);
  if (reason == EWOULDBLOCK) return Result::HeldElsewhere;
  if (error) *error = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(reason));
  return Result::Failed;
}

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace ipc
