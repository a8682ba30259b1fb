#pragma once
// The ".dfs" database file: the catalogue's records one after another, 424 bytes each, in
// catalogue order. No header, no count, no trailer: the record count is the file size divided
// by 424 and a trailing remainder shorter than a record is ignored. An empty catalogue is an
// empty file. Any thread (no shared state).
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "database/catalogue/catalogue_record.h"

// How reading a database file ended.
enum class CatalogueReadResult {
  Read,      // the file was read (possibly empty)
  Missing,   // no such file: an empty catalogue, not an error
  Failed,    // the file exists but could not be read; `error` says why
};

// Reads the records of `path` into `records` (replacing its contents). At most `maxRecords`
// are read when it is >= 0 (the rest of the file is left unread). On Failed, `records` is empty.
CatalogueReadResult ReadCatalogueFile(const QString& path, std::vector<CatalogueRecord>& records,
                                      qsizetype maxRecords = -1, QString* error = nullptr);

// The same file read on several threads straight into the caller's memory, for large catalogues
// (one copy from the kernel, the work of filling fresh memory shared by the cores). `prepare` is
// called once, on the calling thread, with the number of whole records the file holds, and
// returns where record i goes; that function is called on the reading threads, once for each i.
// `*count` is set to the number of records read: fewer than prepared when the file shrank
// meanwhile (the places past it are left as `prepare` made them).
using CatalogueRecordPlace = std::function<CatalogueRecord*(qsizetype index)>;
CatalogueReadResult ReadCatalogueFileInPlace(const QString& path,
                                             const std::function<CatalogueRecordPlace(qsizetype count)>& prepare,
                                             qsizetype* count, QString* error = nullptr);

// The records held in `bytes` (a trailing remainder is ignored); used for files already in memory.
std::vector<CatalogueRecord> ParseCatalogueBytes(const QByteArray& bytes, qsizetype maxRecords = -1);

// Writes the records atomically: on failure (reported in `error`) the old file is left as it was.
// Bytes past each string's length are written as zeros.
bool WriteCatalogueFile(const QString& path, const CatalogueRecord* const* records, qsizetype count,
                        QString* error = nullptr);
bool WriteCatalogueFile(const QString& path, const std::vector<CatalogueRecord>& records,
                        QString* error = nullptr);

// The 424 bytes of one record as they are written (unused string bytes zeroed).
QByteArray CatalogueRecordBytes(const CatalogueRecord& record);

// Serialises the programs that change one database file (`valmora scan`, Base saving): an
// advisory lock (flock) on the hidden file "." + name + ".lock" beside it, held from loading to
// saving, so that two changes cannot both load the old records and the second save drop the
// first one's. The lock file stays behind: removing it would let two processes lock two
// different files. Released by Unlock, the destructor, or the end of the process.
class CatalogueFileLock {
 public:
  enum class Result {
    Locked,  // held by this object now
    Busy,    // another process (or another lock object) holds it
    Failed,  // the lock file could not be made (`error` says why)
  };
  CatalogueFileLock() = default;
  ~CatalogueFileLock() { Unlock(); }
  CatalogueFileLock(const CatalogueFileLock&) = delete;
  CatalogueFileLock& operator=(const CatalogueFileLock&) = delete;

  // Without waiting.
  Result TryLock(const QString& databasePath, QString* error = nullptr);
  // Waits for the holder to release it; Failed when the lock file cannot be made.
  Result Lock(const QString& databasePath, QString* error = nullptr);
  void Unlock();
  // The lock file of `databasePath` (beside the file a link names).
  static QString LockFilePath(const QString& databasePath);

 private:
  Result Take(const QString& databasePath, bool wait, QString* error);
  int fd_ = -1;
};
