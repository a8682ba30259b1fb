#include "common/ipc/shared_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "common/ipc/protocol.h"
#include "common/ipc/runtime_folder.h"

namespace ipc {

namespace {

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

SharedBlock::~SharedBlock() { Close(); }

QByteArray SharedBlock::SystemName(const QString& name) {
  return "/valmora-" + QByteArray::number(::geteuid()) + "-" + RuntimeTag().toLatin1() + "-" +
         QFile::encodeName(name).replace('/', '_');
}

bool SharedBlock::Open(const QString& name, size_t size, QString* error) {
  Close();
  auto fail = [&](const QString& why) {
    if (error) *error = name + ": " + why;
    if (holderFd_ >= 0) ::close(holderFd_);
    holderFd_ = -1;
    return false;
  };
  QString folderError;
  const QString folder = RuntimeFolder(&folderError);
  if (folder.isEmpty()) return fail(folderError);
  systemName_ = SystemName(name);

  // The holder lock is taken before the block is opened, so that a last holder that is removing
  // the block at this moment finishes first and this Open creates a fresh one.
  const QByteArray lockPath = QFile::encodeName(folder + "block-" + QString(name).replace('/', '_') + ".lock");
  holderFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (holderFd_ < 0) return fail(SystemError());
  if (::flock(holderFd_, LOCK_SH) != 0) return fail(SystemError());

  const int fd = ::shm_open(systemName_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(SystemError());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return fail(SystemError());
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return fail("the block belongs to another user or is open to others");
  }
  created_ = st.st_size == 0;
  if (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return fail(SystemError());
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return fail(SystemError());
  data_ = data;
  size_ = size;
  return true;
}

void SharedBlock::Close() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  created_ = false;
  if (holderFd_ >= 0) {
    // The shared lock is given up first, then an exclusive one is tried: it is granted only when
    // no other process holds the block. Two holders closing at once cannot both fail this way
    // (trying to convert the shared lock could), and a block is created only under a shared lock,
    // so one being opened right now is never removed.
    ::flock(holderFd_, LOCK_UN);
    if (::flock(holderFd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(systemName_.constData());
    ::close(holderFd_);
    holderFd_ = -1;
  }
}

QString SearchBlockName(uint32_t playerWindow) {
  return QString::fromLatin1(kSearchBlockName) + QString::number(playerWindow);
}

}  // namespace ipc
