#include "database/operations/copy_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// Copies `source` into a temporary file beside `target`, then renames it over `target`.
bool CopyThroughTemporary(const QString& source, const QString& target, bool replace) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.copy-XXXXXX"));
  if (!out.open()) return false;
  char buffer[1 << 16];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    if (out.write(buffer, n) != n) return false;
  }
  if (!out.flush()) return false;
  out.setPermissions(in.permissions());
  out.close();
  if (replace) {
    // rename(2) replaces the target in one step: the old file stays until the new one is whole.
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0) return false;
    out.setAutoRemove(false);
    return true;
  }
  // QFile::rename refuses an existing target (one made meanwhile is not overwritten).
  if (!out.rename(target)) return false;
  out.setAutoRemove(false);
  return true;
}

}  // namespace

CopyOutcome CopyFilesToFolder(const QStringList& sources, const QString& folder, bool overwrite,
                              const std::function<bool(int, int)>& progress,
                              const std::function<void(const QString&)>& report) {
  CopyOutcome outcome;
  QSet<QString> written;  // targets of this batch
  const QDir dir(folder);
  const int n = static_cast<int>(sources.size());
  for (int i = 0; i < n; ++i) {
    const QString& source = sources[i];
    const QFileInfo from(source);
    const QString target = QDir::cleanPath(dir.absoluteFilePath(from.fileName()));
    const QFileInfo to(target);
    const bool same = to.exists() && from.exists() && to.canonicalFilePath() == from.canonicalFilePath();
    const bool refused = same || written.contains(target) || (to.exists() && !overwrite) || !from.isFile();
    if (refused || !CopyThroughTemporary(source, target, overwrite)) {
      outcome.failed << source;
      if (report) report(source);
    } else {
      written.insert(target);
      ++outcome.copied;
    }
    if (progress && !progress(i + 1, n)) break;
  }
  return outcome;
}
