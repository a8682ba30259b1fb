#include "database/catalogue/catalogue_file.h"

#include <QFile>
#include <algorithm>

#include "common/util/atomic_file.h"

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

bool WriteCatalogueFile(const QString& path, const CatalogueRecord* const* records, qsizetype count,
                        QString* error) {
  QByteArray data;
  data.resize(count * kCatalogueRecordSize);
  char* out = data.data();
  for (qsizetype i = 0; i < count; ++i) {
    CatalogueRecord* clean = reinterpret_cast<CatalogueRecord*>(out + i * kCatalogueRecordSize);
    std::memcpy(static_cast<void*>(clean), records[i], kCatalogueRecordSize);
    clean->ZeroUnusedBytes();
  }
  return WriteFileAtomic(path, data, error);
}

bool WriteCatalogueFile(const QString& path, const std::vector<CatalogueRecord>& records, QString* error) {
  std::vector<const CatalogueRecord*> pointers;
  pointers.reserve(records.size());
  for (const CatalogueRecord& record : records) pointers.push_back(&record);
  return WriteCatalogueFile(path, pointers.data(), static_cast<qsizetype>(pointers.size()), error);
}
