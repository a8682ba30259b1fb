/*
 * Supplies bytes at any offset from a file or a memory block. Read limits the range by Size() and
 * then calls the ReadAt of the concrete source. A file source needs a successful Open first, which
 * sets the descriptor and size; Close resets both but leaves the error text for the caller.
 */
#include "common/tags/byte_source.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/util/regular_file.h"

QByteArray ByteSource::Read(int64_t position, int64_t count) {
  if (count <= 0 || position < 0 || position >= Size()) return QByteArray();
  // With 100 bytes, position 90 and count 20 give 10, so an oversized count cannot inflate the
  // allocation.
  const int64_t available = std::min(count, Size() - position);
  QByteArray bytes(static_cast<qsizetype>(available), Qt::Uninitialized);
  const int64_t got = ReadAt(position, bytes.data(), available);
  if (got < 0) return QByteArray();
  bytes.truncate(static_cast<qsizetype>(got));
  return bytes;
}

FileSource::~FileSource() { Close(); }

FileSource::OpenResult FileSource::Open(const QString& path) {
  Close();
  error_.clear();
  fd_ = OpenRegularFile(path);
  if (fd_ < 0) {
    // Saved at once, since later calls may change errno. The Missing results leave error_ empty,
    // so Failed() stays false.
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR || code == EISDIR || code == EINVAL) return OpenResult::Missing;
    error_ = QString::fromLocal8Bit(std::strerror(code));
    return OpenResult::Failed;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    Close();
    return OpenResult::Failed;
  }
  // Taken once: Size() does not follow later growth or truncation.
  size_ = st.st_size;
  return OpenResult::Opened;
}

void FileSource::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

int64_t FileSource::ReadAt(int64_t position, void* buffer, int64_t count) {
  if (fd_ < 0) {
    if (error_.isEmpty()) error_ = QStringLiteral("file not open");
    return -1;
  }
  if (position < 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // pread may return less than asked, so the loop continues from the bytes already done.
    const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = QString::fromLocal8Bit(std::strerror(errno));
      // Bytes copied before the error are not reported.
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t MemorySource::ReadAt(int64_t position, void* buffer, int64_t count) {
  if (position < 0 || count <= 0 || position >= data_.size()) return 0;
  const int64_t n = std::min<int64_t>(count, data_.size() - position);
  std::memcpy(buffer, data_.data() + position, static_cast<size_t>(n));
  return n;
}
