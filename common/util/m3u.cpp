#include "common/util/m3u.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QString kExtinf = QStringLiteral("#EXTINF:");

// The file's lines after a byte-order mark. CR LF and LF end a line, and so does a lone CR (old
// Macintosh files), so no line break is left inside a line.
QList<QByteArray> SplitLines(const QByteArray& bytes, bool* hadBom) {
  QByteArray body = bytes;
  *hadBom = body.startsWith(kUtf8Bom);
  if (*hadBom) body.remove(0, kUtf8Bom.size());
  body.replace("\r\n", "\n").replace('\r', '\n');
  return body.split('\n');
}

QString LineSafe(QString text) { return text.replace('\r', ' ').replace('\n', ' '); }

}  // namespace

int ExtinfSeconds(const QString& line) {
  const qsizetype start = line.indexOf(kExtinf, 0, Qt::CaseInsensitive);
  if (start < 0) return 0;
  const qsizetype from = start + kExtinf.size();
  const qsizetype comma = line.indexOf(',', from);
  if (comma < 0) return 0;
  // Extended players put attributes after the duration ("#EXTINF:-1 tvg-id=...,"): the number is
  // the first word.
  const QString field = line.mid(from, comma - from).trimmed();
  qsizetype end = 0;
  while (end < field.size() && !field.at(end).isSpace()) ++end;
  const QString number = field.left(end);
  bool ok = false;
  const qlonglong whole = number.toLongLong(&ok, 10);
  if (ok) return whole < 0 || whole > std::numeric_limits<int>::max() ? 0 : static_cast<int>(whole);
  static const QRegularExpression decimal(QStringLiteral("^\\+?[0-9]+\\.[0-9]*$"));
  if (decimal.match(number).hasMatch()) {
    const double value = number.toDouble(&ok);
    if (ok && value < std::numeric_limits<int>::max()) return static_cast<int>(value);
  }
  return 0;
}

QString ResolveM3uPath(const QString& line, const QString& playlistFolder) {
  const QString path = line.trimmed();
  if (path.isEmpty() || path.startsWith('/')) return path;
  if (path.size() >= 2 && path.at(1) == ':') return path;    // "C:\...": a Windows drive
  if (path.startsWith(QLatin1String("\\\\"))) return path;  // "\\server\share\..."
  static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
  if (url.match(path).hasMatch()) {
    // A "file://" URL names a local file, unless it decodes to line breaks or other control
    // characters no M3U line can hold (found by fuzzing): then it stays as it stands.
    const QUrl parsed(path);
    const QString local = parsed.isLocalFile() ? parsed.toLocalFile() : QString();
    const bool plain = !local.isEmpty() && local == local.trimmed() &&
                       std::none_of(local.begin(), local.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return plain ? local : path;
  }
  QString relative = path;
  if (relative.startsWith('\\')) relative.remove(0, 1);
  relative.replace('\\', '/');
  QString folder = playlistFolder;
  if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
  // Trimmed once more: a line read back is trimmed, so a line "Old Hits \" (cleaned to
  // "Old Hits ") must not keep its space either (found by fuzzing).
  return QDir::cleanPath(folder + relative).trimmed();
}

QList<M3uEntry> ParseM3u(const QByteArray& bytes, const QString& playlistFolder, int maxEntries, bool utf8) {
  QList<M3uEntry> entries;
  bool hadBom = false;
  const QList<QByteArray> lines = SplitLines(bytes, &hadBom);
  const bool asUtf8 = utf8 || hadBom;
  M3uEntry pending;
  for (const QByteArray& raw : lines) {
    if (maxEntries >= 0 && entries.size() >= maxEntries) break;
    const QByteArray trimmed = raw.trimmed();
    if (trimmed.isEmpty() || trimmed == "#EXTM3U") continue;
    const QString line = asUtf8 ? QString::fromUtf8(trimmed) : codepage::ToUnicode(trimmed);
    if (line.startsWith(kExtinf, Qt::CaseInsensitive)) {
      pending = M3uEntry();
      pending.hasExtinf = true;
      pending.seconds = ExtinfSeconds(line);
      const qsizetype comma = line.indexOf(',', kExtinf.size());
      if (comma >= 0) pending.text = line.mid(comma + 1).trimmed();
      continue;
    }
    if (line.startsWith('#')) continue;
    pending.path = ResolveM3uPath(line, playlistFolder);
    if (!pending.path.isEmpty()) entries.append(pending);  // "file://" with no path names nothing
    pending = M3uEntry();
  }
  return entries;
}

QList<M3uEntry> ReadM3u(const QString& path, int maxEntries, bool* ok) {
  QByteArray bytes;
  const bool read = ReadWholeFile(path, bytes);
  if (ok) *ok = read;
  if (!read) return {};
  const QFileInfo info(path);
  const bool utf8 = info.suffix().compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
  return ParseM3u(bytes, info.absolutePath() + "/", maxEntries, utf8);
}

int M3uTotalSeconds(const QByteArray& bytes) {
  bool hadBom = false;
  const QList<QByteArray> lines = SplitLines(bytes, &hadBom);
  if (lines.isEmpty() || lines.first().trimmed() != "#EXTM3U") return 0;
  qint64 total = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Only the ASCII "#EXTINF:" and the digits after it matter, so no code-page conversion.
    const QString line = QString::fromLatin1(lines.at(i));
    const qsizetype at = line.indexOf(kExtinf);  // this tag in upper case, as the check asks
    if (at < 0) continue;
    total += ExtinfSeconds(line.mid(at));
    ++i;  // the path line
  }
  return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

QByteArray M3uToBytes(const QList<M3uEntry>& entries) {
  QByteArray out = "#EXTM3U\r\n";
  for (const M3uEntry& e : entries) {
    out += "#EXTINF:" + QByteArray::number(e.seconds) + "," + codepage::FromUnicode(LineSafe(e.text)) + "\r\n";
    out += codepage::FromUnicode(LineSafe(e.path)) + "\r\n";
  }
  return out;
}

bool WriteM3u(const QString& path, const QList<M3uEntry>& entries) {
  return WriteFileAtomic(path, M3uToBytes(entries));
}
