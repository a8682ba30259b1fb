#include "database/catalogue/catalogue_file.h"

#include "common/util/atomic_file.h"
#include "common/util/regular_file.h"
#include "database/catalogue/parallel_for.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Opens a database file for reading: only a regular file (a FIFO would block the read for ever,
// a device would never end). Nothing when it is open, else how the read ends.
std::optional<CatalogueReadResult> OpenCatalogue(const QString& path, QFile& file, QString* error) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    const int reason = errno;
    if (reason == ENOENT) return CatalogueReadResult::Missing;
    if (error)
      *error = reason == EISDIR || reason == EINVAL ? FileKindText(KindOfFile(path)) + QStringLiteral(", not a file")
                                                    : QString::fromLocal8Bit(std::strerror(reason));
    return CatalogueReadResult::Failed;
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (error) *error = file.errorString();
    return CatalogueReadResult::Failed;
  }
  return std::nullopt;
}

}  // namespace

CatalogueReadResult ReadCatalogueFile(const QString& path, std::vector<CatalogueRecord>& records,
                                      qsizetype maxRecords, QString* error) {
  records.clear();
  QFile file;
  if (const std::optional<CatalogueReadResult> failed = OpenCatalogue(path, file, error)) return *failed;
  qsizetype count = static_cast<qsizetype>(file.size() / kCatalogueRecordSize);
  if (maxRecords >= 0) count = std::min(count, maxRecords);
  // The size is only a hint (the file may change while it is read): read what is there.
  records.resize(static_cast<size_t>(count));
  const qint64 wanted = static_cast<qint64>(count) * kCatalogueRecordSize;
  char* data = reinterpret_cast<char*>(records.data());
  qint64 got = 0;
  while (got < wanted) {
    const qint64 n = file.read(data + got, wanted - got);
    if (n < 0) {
      if (error) *error = file.errorString();
      records.clear();
      return CatalogueReadResult::Failed;
    }
    if (n == 0) break;
    got += n;
  }
  records.resize(static_cast<size_t>(got / kCatalogueRecordSize));
  return CatalogueReadResult::Read;
}

CatalogueReadResult ReadCatalogueFileInPlace(const QString& path,
                                             const std::function<CatalogueRecordPlace(qsizetype count)>& prepare,
                                             qsizetype* count, QString* error) {
  *count = 0;
  QFile file;
  if (const std::optional<CatalogueReadResult> failed = OpenCatalogue(path, file, error)) return *failed;
  const int fd = file.handle();
  // The size is only a hint (the file may change while it is read): what is read counts.
  const qsizetype expected = static_cast<qsizetype>(file.size() / kCatalogueRecordSize);
  const CatalogueRecordPlace placeOf = prepare(expected);
  // Pieces of 16 384 records (about 7 MB) read with scattered reads of at most 1 024 records.
  constexpr qsizetype kPiece = 16384;
  constexpr qsizetype kBatch = 1024;
  const qsizetype pieces = (expected + kPiece - 1) / kPiece;
  std::vector<qsizetype> ends(static_cast<size_t>(pieces));  // where each piece stopped
  std::vector<int> failures(static_cast<size_t>(pieces), 0);
  ParallelFor(pieces, [&](qsizetype piece) {
    const qsizetype begin = piece * kPiece;
    const qsizetype end = std::min(expected, begin + kPiece);
    CatalogueRecord* places[kBatch];
    iovec parts[kBatch];
    qsizetype i = begin;  // records before it are read
    bool atEnd = false;
    while (i < end && !atEnd) {
      const qsizetype n = std::min(kBatch, end - i);
      for (qsizetype k = 0; k < n; ++k) places[k] = placeOf(i + k);
      qsizetype done = 0;
      while (done < n) {
        for (qsizetype k = done; k < n; ++k) parts[k - done] = iovec{places[k], kCatalogueRecordSize};
        const ssize_t got =
            ::preadv(fd, parts, static_cast<int>(n - done), static_cast<off_t>(i + done) * kCatalogueRecordSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failures[static_cast<size_t>(piece)] = errno;
        // Less than a record: the file ends here (a piece of a record is ignored).
        if (got < kCatalogueRecordSize) {
          atEnd = true;
          break;
        }
        done += got / kCatalogueRecordSize;  // a short read goes on from its first incomplete record
      }
      i += done;
    }
    ends[static_cast<size_t>(piece)] = i;
  });
  qsizetype read = 0;
  for (qsizetype piece = 0; piece < pieces; ++piece) {
    if (const int reason = failures[static_cast<size_t>(piece)]) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(reason));
      return CatalogueReadResult::Failed;
    }
    read = ends[static_cast<size_t>(piece)];
    if (read < std::min(expected, (piece + 1) * kPiece)) break;  // the records after it are not whole
  }
  *count = read;
  return CatalogueReadResult::Read;
}

std::vector<CatalogueRecord> ParseCatalogueBytes(const QByteArray& bytes, qsizetype maxRecords) {
  qsizetype count = bytes.size() / kCatalogueRecordSize;
  if (maxRecords >= 0) count = std::min(count, maxRecords);
  std::vector<CatalogueRecord> records(static_cast<size_t>(count));
  if (count > 0) std::memcpy(records.data(), bytes.constData(), static_cast<size_t>(count) * kCatalogueRecordSize);
  return records;
}

QByteArray CatalogueRecordBytes(const CatalogueRecord& record) {
  CatalogueRecord clean = record;
  clean.ZeroUnusedBytes();
  return QByteArray(reinterpret_cast<const char*>(&clean), kCatalogueRecordSize);
}

namespace {

// Records per write: about 3.5 MB, small enough to stay in the processor's cache while the
// kernel copies it.
constexpr qsizetype kChunkRecords = 8192;

}  // namespace

// Saved atomically like every other file, but streamed from one reused chunk instead of one
// buffer of the whole catalogue: for 1 000 000 records that buffer is 424 MB, and building it
// cost as much as writing it. After each chunk the kernel is told to start writing it out, so
// the closing flush overlaps the writing instead of following it.
bool WriteCatalogueFile(const QString& path, const CatalogueRecord* const* records, qsizetype count,
                        QString* error) {
  AtomicFileWriter writer;
  if (!writer.Open(path, error)) return false;
  std::vector<CatalogueRecord> chunk(static_cast<size_t>(std::min(count, kChunkRecords)));
  for (qsizetype first = 0; first < count; first += kChunkRecords) {
    const qsizetype n = std::min(kChunkRecords, count - first);
    for (qsizetype i = 0; i < n; ++i) {
      std::memcpy(static_cast<void*>(&chunk[static_cast<size_t>(i)]), records[first + i], kCatalogueRecordSize);
      chunk[static_cast<size_t>(i)].ZeroUnusedBytes();
    }
    if (!writer.Write(reinterpret_cast<const char*>(chunk.data()), n * kCatalogueRecordSize, true)) {
      if (error) *error = writer.Error();
      return false;
    }
  }
  if (!writer.Commit()) {
    if (error) *error = writer.Error();
    return false;
  }
  return true;
}

bool WriteCatalogueFile(const QString& path, const std::vector<CatalogueRecord>& records, QString* error) {
  std::vector<const CatalogueRecord*> pointers;
  pointers.reserve(records.size());
  for (const CatalogueRecord& record : records) pointers.push_back(&record);
  return WriteCatalogueFile(path, pointers.data(), static_cast<qsizetype>(pointers.size()), error);
}

QString CatalogueFileLock::LockFilePath(const QString& databasePath) {
  const QFileInfo info(databasePath);
  const QString canonical = info.canonicalFilePath();
  const QFileInfo target(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
  return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".lock");
}

CatalogueFileLock::Result CatalogueFileLock::TryLock(const QString& databasePath, QString* error) {
  return Take(databasePath, false, error);
}

CatalogueFileLock::Result CatalogueFileLock::Lock(const QString& databasePath, QString* error) {
  return Take(databasePath, true, error);
}

CatalogueFileLock::Result CatalogueFileLock::Take(const QString& databasePath, bool wait, QString* error) {
  Unlock();
  const QString lockPath = LockFilePath(databasePath);
  const QByteArray name = QFile::encodeName(lockPath);
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd < 0) {
    if (error) *error = lockPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return Result::Failed;
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
      fd_ = fd;
      return Result::Locked;
    }
    if (errno != EINTR) break;
  }
  const int reason = errno;
  ::close(fd);
  if (reason == EWOULDBLOCK) return Result::Busy;
  if (error) *error = lockPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(reason));
  return Result::Failed;
}

void CatalogueFileLock::Unlock() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
