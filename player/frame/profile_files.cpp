/*
 * Builds the profile menu from a folder listing, and reads and rewrites two small line-based text
 * files. Both files pass through the same pair of helpers: ReadLines decodes the station code page
 * and accepts LF or CR LF endings, and JoinLines encodes the lines again, always with CR LF. The
 * writers hand the joined bytes to WriteFileAtomic and return its result.
 */
#include "player/frame/profile_files.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

void ProfileMenuModel::Rebuild(const QString& folder) {
  items_.clear();
  QStringList names;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
    if (info.suffix().compare("prf", Qt::CaseInsensitive) == 0) names << info.fileName();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names that differ only in case are ordered by exact comparison, so the result does not
    // depend on the order of the folder listing.
    return c != 0 ? c < 0 : a < b;
  });
  const QString base = folder.endsWith('/') ? folder : folder + "/";
  for (const QString& name : names) {
    // The limit applies after sorting, so the profiles kept are the first by name.
    if (items_.size() == kMaxProfiles) break;
    items_.append({name.chopped(4), base + name});
  }
}

namespace {

QStringList ReadLines(const QString& path, bool* exists) {
  QByteArray bytes;
  *exists = ReadWholeFile(path, bytes);
  QStringList lines;
  if (!*exists) return lines;
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    lines << codepage::ToUnicode(line);
  }
  // A final line break leaves an empty last piece: "a\r\nb\r\n" splits into "a", "b" and "".
  // Without this, each rewrite would add a blank line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QByteArray JoinLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) bytes += codepage::FromUnicode(line) + "\r\n";
  return bytes;
}

bool IsStartPlaylist(const QString& line) { return line.trimmed().compare("startplaylist", Qt::CaseInsensitive) == 0; }

}  // namespace

bool ReadHistoryFile(const QString& path, QStringList& lines) {
  bool exists = false;
  const QStringList all = ReadLines(path, &exists);
  if (!exists) return false;
  // Cleared only once the file has been read, so a missing file leaves the caller's list
  // untouched.
  lines.clear();
  for (const QString& line : all) {
    if (line.trimmed().isEmpty()) continue;
    if (lines.size() == kMaxHistoryLines) break;
    lines << line;
  }
  return true;
}

bool WriteHistoryFile(const QString& path, const QStringList& lines, QString* error) {
  return WriteFileAtomic(path, JoinLines(lines.mid(0, kMaxHistoryLines)), error);
}

bool AutoexecStartsPlaylist(const QString& path) {
  bool exists = false;
  const QStringList lines = ReadLines(path, &exists);
  return std::any_of(lines.begin(), lines.end(), IsStartPlaylist);
}

bool SetAutoexecStartPlaylist(const QString& path, bool on, QString* error) {
  bool exists = false;
  QStringList lines = ReadLines(path, &exists);
  const bool has = std::any_of(lines.begin(), lines.end(), IsStartPlaylist);
  if (on == has) return true;
  if (on)
    lines << "startplaylist";
  else
    lines.erase(std::remove_if(lines.begin(), lines.end(), IsStartPlaylist), lines.end());
  return WriteFileAtomic(path, JoinLines(lines), error);
}
