/*
 * Maps an audio path to its description file, converts and stores the text, and marks the playlist
 * rows that have one. DescriptionFileName is the base: looking up a single track and marking rows
 * both go through it, so changing its rule cuts existing descriptions off from their tracks.
 * Reading and writing use a pair of conversions that must stay each other's inverse. Failures
 * return false with a text through an optional pointer, and reporting them is left to the caller.
 * Nothing is remembered between calls; the disk is asked again.
 */
#include "player/automation/description_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>

#include "common/platform/program_folder.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "player/playback/playlist_model.h"

namespace {

// Counted in bytes, not characters: 130 Cyrillic letters plus ".txt" are already 264 bytes in
// UTF-8.
constexpr qsizetype kMaxNameBytes = 255;
constexpr int kHashDigits = 8;

// cleanPath works on the text alone and resolves no links, so a file reached through a link gets a
// different name.
QString AbsolutePath(const QString& path) {
  return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

// The longest prefix of `utf8` of at most `width` bytes that does not end inside a character.
QByteArray CutUtf8(const QByteArray& utf8, qsizetype width) {
  if (utf8.size() <= width) return utf8;
  // utf8[end] is the first byte dropped; while it is a continuation byte (10xxxxxx), the cut would
  // split a character. With two 2-byte letters and width 3, the cut moves back to 2.
  qsizetype end = width;
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.left(end);
}

bool IsFile(const QByteArray& encoded) {
  struct stat st {};
  return ::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QString DescriptionFileName(const QString& audioPath) {
  if (audioPath.isEmpty()) return QString();
  const QString absolute = AbsolutePath(audioPath);
  QString name = absolute;
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot inside a folder name is no extension: "/a.b/song" becomes "_a.b_song.txt".
  if (dot > slash) name.truncate(dot);
  name += QStringLiteral(".txt");
  name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('_'));
  const QByteArray bytes = QFile::encodeName(name);
  if (bytes.size() <= kMaxNameBytes) return name;
  // The hash covers the whole path including the extension, so long names that agree in the kept
  // part still differ. 246 bytes kept, "~" and 8 digits make 255.
  const QByteArray hash =
      QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(kHashDigits);
  // File names are UTF-8 on the systems the player runs on; the cut keeps whole characters.
  const QByteArray kept = CutUtf8(name.toUtf8(), kMaxNameBytes - 1 - kHashDigits);
  return QString::fromUtf8(kept) + QLatin1Char('~') + QString::fromLatin1(hash);
}

QString DescriptionFileFor(const QString& audioPath, const QString& folder) {
  if (audioPath.isEmpty() || !IsFile(QFile::encodeName(audioPath))) return QString();
  return folder + DescriptionFileName(audioPath);
}

QString DescriptionsFolder() { return ProgramFolder() + QStringLiteral("Txt/"); }

QString DescriptionTextFromBytes(QByteArray bytes) {
  // Pairs go first; otherwise each CR LF would turn into two line ends.
  bytes.replace("\r\n", "\n").replace('\r', '\n');
  // Drops one line end only, so a blank last line survives: "a\r\n\r\n" gives "a\n".
  if (bytes.endsWith('\n')) bytes.chop(1);
  return codepage::ToUnicode(bytes);
}

QByteArray DescriptionBytesFromText(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QByteArray bytes = codepage::FromUnicode(lines);
  // Only "\n" is left by now, so no "\r" gets doubled. The line end added next is the one that
  // reading drops.
  bytes.replace("\n", "\r\n");
  bytes += "\r\n";
  return bytes;
}

bool ReadDescription(const QString& path, QString* text, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  QByteArray bytes = file.readAll();
  // readAll cannot report a failure itself, so a partial read shows only here; *text is then left
  // untouched.
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  *text = DescriptionTextFromBytes(std::move(bytes));
  return true;
}

bool WriteDescription(const QString& path, const QString& text, QString* error) {
  const QByteArray bytes = DescriptionBytesFromText(text);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot create the folder ") + folder;
    return false;
  }
  return WriteFileAtomic(path, bytes, error);
}

bool DeleteDescription(const QString& path, QString* error) {
  QFile file(path);
  if (!file.exists() || file.remove()) return true;
  if (error) *error = file.errorString();
  return false;
}

void MarkDescriptionRows(PlaylistModel& list, int first, int last, const QString& folder) {
  first = std::max(first, 0);
  // For an empty list this gives -1, and the check below returns.
  last = std::min(last, list.Count() - 1);
  if (first > last) return;
  const QByteArray folderBytes = QFile::encodeName(folder);
  // Many rows: the folder is read once and the names are looked up in memory; a few rows: each
  // name is looked for on its own (cheaper than reading a folder of many descriptions).
  constexpr int kListFolderFrom = 200;
  const bool listed = last - first + 1 >= kListFolderFrom;
  QSet<QByteArray> present;
  if (listed) {
    // If the folder cannot be opened, the set stays empty and the rows are marked as plain.
    if (DIR* d = ::opendir(folderBytes.constData())) {
      while (const dirent* entry = ::readdir(d)) present.insert(QByteArray(entry->d_name));
      ::closedir(d);
    }
  }
  for (int i = first; i <= last; ++i) {
    const TVirtualItem& row = list.Row(i);
    if (row.imageIndex == kImageBlockWaiting || row.imageIndex == kImageBlockPlayed) continue;
    bool has = false;
    if (!row.Path().isEmpty()) {
      // The description is looked for first: most rows have none, so their audio file is
      // never looked at.
      const QByteArray name = QFile::encodeName(DescriptionFileName(row.Path()));
      // A listed name is still checked on disk, since a folder could bear it too.
      has = (listed ? present.contains(name) && IsFile(folderBytes + name) : IsFile(folderBytes + name)) &&
            IsFile(QFile::encodeName(row.Path()));
    }
    const int32_t image = has ? kImageDescription : kImagePlain;
    if (row.imageIndex != image) list.SetImageIndex(i, image);
  }
}
