#include "database/catalogue/catalogue_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CatalogueReadResult ReadCatalogueFile(const QString& path, std::vector<CatalogueRecord>& records,
                                      qsizetype maxRecords, QString* error) {
  records.clear();
  QFile file(path);
  if (!file.exists()) return CatalogueReadResult::Missing;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return CatalogueReadResult::Failed;
  }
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

CatalogueReadResult ReadCatalogueFileChunks(const QString& path,
                                            const std::function<void(const CatalogueRecord*, qsizetype)>& sink,
                                            QString* error) {
  QFile file(path);
  if (!file.exists()) return CatalogueReadResult::Missing;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return CatalogueReadResult::Failed;
  }
  constexpr qint64 kChunkRecords = 8192;
  std::vector<CatalogueRecord> chunk(static_cast<size_t>(kChunkRecords));
  char* data = reinterpret_cast<char*>(chunk.data());
  const qint64 wanted = kChunkRecords * kCatalogueRecordSize;
  for (;;) {
    // The chunk is filled before it is handed on, so only the end of the file can leave a piece
    // of a record, which is ignored.
    qint64 got = 0;
    while (got < wanted) {
      const qint64 n = file.read(data + got, wanted - got);
      if (n < 0) {
        if (error) *error = file.errorString();
        return CatalogueReadResult::Failed;
      }
      if (n == 0) break;
      got += n;
    }
    const qint64 records = got / kCatalogueRecordSize;
    if (records > 0) sink(chunk.data(), static_cast<qsizetype>(records));
    if (got < wanted) return CatalogueReadResult::Read;
  }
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

bool Fail(QString* error, const QString& what, int err) {
  if (error) *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
  return false;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Saved the way WriteFileAtomic saves (a temporary file beside the target, flushed to disk, then
// renamed over it; through a symbolic link the file it points to is replaced; a replaced file's
// permissions are kept), but streamed from one reused chunk instead of one buffer of the whole
// catalogue: for 1 000 000 records that buffer is 424 MB, and building it cost as much as
// writing it. After each chunk the kernel is told to start writing it out, so the closing flush
// overlaps the writing instead of following it.
bool WriteCatalogueFile(const QString& path, const CatalogueRecord* const* records, qsizetype count,
                        QString* error) {
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("no file name");
    return false;
  }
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

  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folderBytes + "/." + QFile::encodeName(targetInfo.fileName()) + "." +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(error, targetInfo.absolutePath(), errno);
  const auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(temporary.constData());
    return Fail(error, target, err);
  };

  std::vector<CatalogueRecord> chunk(static_cast<size_t>(std::min(count, kChunkRecords)));
  off_t written = 0;
  for (qsizetype first = 0; first < count; first += kChunkRecords) {
    const qsizetype n = std::min(kChunkRecords, count - first);
    for (qsizetype i = 0; i < n; ++i) {
      std::memcpy(static_cast<void*>(&chunk[static_cast<size_t>(i)]), records[first + i], kCatalogueRecordSize);
      chunk[static_cast<size_t>(i)].ZeroUnusedBytes();
    }
    const size_t bytes = static_cast<size_t>(n) * kCatalogueRecordSize;
    if (!WriteAll(fd, reinterpret_cast<const char*>(chunk.data()), bytes)) return abandon(errno);
#ifdef __linux__
    ::sync_file_range(fd, written, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);  // a hint only
#endif
    written += static_cast<off_t>(bytes);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  struct stat old {};
  if (::stat(targetBytes.constData(), &old) == 0)
    ::fchmod(fd, old.st_mode & 07777);  // best effort: a foreign owner's file may refuse it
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

bool WriteCatalogueFile(const QString& path, const std::vector<CatalogueRecord>& records, QString* error) {
  std::vector<const CatalogueRecord*> pointers;
  pointers.reserve(records.size());
  for (const CatalogueRecord& record : records) pointers.push_back(&record);
  return WriteCatalogueFile(path, pointers.data(), static_cast<qsizetype>(pointers.size()), error);
}
