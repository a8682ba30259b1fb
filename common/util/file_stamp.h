#pragma once
// A file's size and modification time: what results remembered per file are checked against, so
// that a file rewritten since is read again. Any thread.
#include <QDateTime>
#include <QFileInfo>
#include <QString>

struct FileStamp {
  qint64 size = -1;
  qint64 modified = 0;  // ms since the epoch
  bool operator==(const FileStamp&) const = default;
};

inline FileStamp StampOfFile(const QString& path) {
  const QFileInfo file(path);
  return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}
