/*
 * Turns a file's tag into page texts and back, then brings the list row into line with the file.
 * ReadTagPage fills a TagPageValues whose path later tells SaveTagPage where to write, so no state
 * is kept here between calls. RefreshRowFromFile reads the file anew, so it belongs after the
 * save.
 */
#include "player/playback/tag_page_model.h"

#include <cstring>

#include "player/playback/playlist_files.h"
#include "player/playback/playlist_model.h"
#include "player/playback/row_factory.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"

namespace {

// A tag text as the page shows it: cut at the first zero byte (done by the field reader), and
// trimmed of spaces and control characters at both ends.
QString PageText(const QByteArray& bytes) {
  QString text = codepage::ToUnicode(bytes);
  // Both loops stop where start meets end, so a text of blanks alone, such as the single space
  // FieldBytes stores, comes back empty.
  qsizetype start = 0, end = text.size();
  while (start < end && text.at(start).unicode() <= 32) ++start;
  while (end > start && text.at(end - 1).unicode() <= 32) --end;
  return text.mid(start, end - start);
}

QByteArray FieldBytes(const QString& text) {
  return codepage::FromUnicode(text.isEmpty() ? QStringLiteral(" ") : text);
}

}  // namespace

QStringList TagPageGenres() {
  // The extra first entry puts each genre one position above its index in GenreNames();
  // SaveTagPage subtracts that 1 again.
  QStringList genres{QStringLiteral("<none>")};
  genres << GenreNames();
  return genres;
}

TagPageValues ReadTagPage(const QString& path) {
  TagPageValues values;
  if (path.isEmpty()) return values;
  values.path = path;
  // Set before the file check, so a path that is not a regular file still gives a ticked box with
  // empty texts.
  values.tag = true;
  // Only regular files are opened: a pipe named like a track would wait for a writer.
  if (!IsRegularFile(path)) return values;
  TagRecord record = EmptyTagRecord();
  QString description;
  GetFileInfo(path, record, &description);
  values.title = PageText(TagFieldText(record.title));
  values.artist = PageText(TagFieldText(record.artist));
  values.album = PageText(TagFieldText(record.album));
  values.year = PageText(TagFieldText(record.year));
  values.comment = PageText(TagFieldText(record.comment));
  values.genre = codepage::ToUnicode(TagGenreText(record));
  values.description = description;
  return values;
}

bool SaveTagPage(const TagPageValues& values, int genreIndex) {
  if (values.path.isEmpty() || IsPlaylistPath(values.path)) return false;
  TagRecord record = EmptyTagRecord();
  // Copies exactly three characters; the literal's terminating zero stays out of the marker.
  std::memcpy(record.marker, values.tag ? "TAG" : "000", 3);
  SetTagField(record.title, FieldBytes(values.title));
  SetTagField(record.artist, FieldBytes(values.artist));
  SetTagField(record.album, FieldBytes(values.album));
  SetTagField(record.year, FieldBytes(values.year));
  SetTagField(record.comment, FieldBytes(values.comment));
  SetTagGenreText(record, codepage::FromUnicode(values.genre));
  // Position 1 gives byte 0 and position kGenreCount gives kGenreCount - 1; anything outside that
  // range becomes kGenreNone.
  const uint8_t genreByte =
      genreIndex >= 1 && genreIndex <= kGenreCount ? static_cast<uint8_t>(genreIndex - 1) : kGenreNone;
  return SetFileTag(values.path, record, genreByte);
}

void RefreshRowFromFile(PlaylistModel& list, int index, const QString& path) {
  // The index is checked first because Row(index) needs an existing row.
  if (index < 0 || index >= list.Count() || list.Row(index).Path() != path) return;
  const TrackFileInfo info = ReadTrackInfoQuietly(path);
  const QString duration = list.Row(index).Duration();
  list.SetText(index, kTextName, RowDisplayName(info.artist, info.title, path));
  const bool knownCdTrack = path.endsWith(QStringLiteral(".cda"), Qt::CaseInsensitive) && DurationTextSeconds(duration) >= 0;
  if (!knownCdTrack) list.SetText(index, kTextDuration, DurationText(info.lengthMs));
}
