#include "common/util/utilities.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "common/platform/report.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "common/util/m3u.h"

namespace {

// Start of the file name: after the last "/" or "\" (paths from Windows playlists keep theirs).
qsizetype FileNameStart(const QString& path) {
  return std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1;
}

// Position of the dot that starts the extension of the file name, -1 when there is none. A name
// that only starts with a dot (".hidden") has no extension.
qsizetype ExtensionDot(const QString& path) {
  const qsizetype nameStart = FileNameStart(path);
  const qsizetype dot = path.lastIndexOf('.');
  return dot > nameStart ? dot : -1;
}

}  // namespace

QString FormatMinSec(uint32_t ms) {
  if (ms == 0) return QStringLiteral("??:??");
  return QString::asprintf("%.2u:%.2u", ms / 60000, ms / 1000 % 60);
}

QString FormatHMS(uint32_t ms) {
  const uint32_t seconds = ms / 1000;
  return QString::asprintf("%u:%.2u:%.2u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString FormatMinSecTenths(uint32_t ms) {
  return QString::asprintf("%.2u:%.2u.%u", ms / 60000, ms / 1000 % 60, ms % 1000 / 100);
}

int ListSeconds(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QString::fromUtf8("Плейлист") + " \"" + path + "\" " + QString::fromUtf8("не найден!"));
    return 0;
  }
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) return 0;
  return M3uTotalSeconds(bytes);
}

QString FileVersion(const QString& path) {
  static const QStringList programs{"player", "Base", "Weaver", "valmora"};
  const QFileInfo info(path);
  if (!programs.contains(info.fileName()) || !info.isFile()) return QString();
  return QStringLiteral(VALMORA_VERSION);
}

void CopyToChars(const QByteArray& text, char* buffer, int last) {
  if (!buffer || last < 0) return;
  // A fixed-width field is cut at a character boundary, never inside a character.
  const QByteArray cut = codepage::CutToWidth(text, static_cast<qsizetype>(last) + 1);
  std::memcpy(buffer, cut.constData(), static_cast<size_t>(cut.size()));
}

bool TestBit(uint32_t value, int bit) { return (value >> (((bit % 32) + 32) % 32)) & 1u; }

uint32_t SetBit(uint32_t value, int bit) { return value | (1u << (((bit % 32) + 32) % 32)); }

void ListFilesByExt(const QString& folder, const QString& ext, QStringList& names) {
  names.clear();
  QString wanted = ext;
  if (wanted.startsWith('.')) wanted.remove(0, 1);
  const QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QFileInfo& file : files) {
    const QString name = file.fileName();
    const qsizetype dot = ExtensionDot(name);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    if (suffix.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    names.append(dot < 0 ? name : name.left(dot));
  }
  // NTFS lists a folder in name order and the preset lists were made for that; Linux file
  // systems list in hash order, so the names are sorted here.
  std::stable_sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

const QStringList& SupportedExtensions() {
  static const QStringList extensions{".wav", ".mp3", ".ogg", ".wma", ".cda", ".spx", ".aac", ".mp4",
                                      ".ac3", ".alac", ".mpc", ".ofr", ".tta", ".wv", ".wmv"};
  return extensions;
}

bool IsSupportedExtension(const QString& ext) { return SupportedExtensions().contains(ext.toLower()); }

QString FileExtension(const QString& path) {
  const qsizetype dot = ExtensionDot(path);
  return dot < 0 ? QString() : path.mid(dot);
}

QString FileTitle(const QString& path) {
  const qsizetype start = FileNameStart(path);
  const qsizetype dot = ExtensionDot(path);
  return dot < 0 ? path.mid(start) : path.mid(start, dot - start);
}
