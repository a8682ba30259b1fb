/*
 * Builds list rows (display name, duration text, path) from audio files and playlists. A single
 * file gets its row from its tag and its length, read here or handed in by the caller. Rows for
 * playlist entries use only what the playlist says about them; the sequencer's ReadTrackInfo hook
 * fills in tag and length when such a row starts.
 */
#include "player/playback/row_factory.h"

#include <algorithm>

#include "common/audio/file_length.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "common/util/m3u.h"
#include "common/util/utilities.h"

namespace {
// Leaves lengthMs to the caller. A failed read is not reported: artist and title simply stay
// unset.
TrackFileInfo ReadTags(const QString& path) {
  TrackFileInfo info;
  TagRecord record = EmptyTagRecord();
  QString ioError;
  if (GetFileInfo(path, record, nullptr, &ioError)) {
    info.artist = codepage::ToUnicode(TagFieldText(record.artist));
    info.title = codepage::ToUnicode(TagFieldText(record.title));
  }
  return info;
}
}  // namespace

TrackFileInfo ReadTrackFileInfo(const QString& path) {
  TrackFileInfo info = ReadTags(path);
  info.lengthMs = FileLengthMs(path);
  return info;
}

SequencerHooks::~SequencerHooks() = default;

TrackFileInfo SequencerHooks::ReadTrackInfo(const QString& path) {
  // A row that starts shows the estimate of a file only decoding measures; the deck has it
  // measured aside and the row gets the exact length then (EngineLengthKnown).
  TrackFileInfo info = ReadTags(path);
  bool exact = true;
  info.lengthMs = FileLengthMsWithoutDecoding(path, &exact);
  return info;
}

QString DurationText(uint32_t lengthMs) { return FormatMinSec(lengthMs); }

namespace {
// Seconds of a playlist as ms, kept below the 32-bit limit (about 46 days).
uint32_t SecondsToMs(qint64 seconds) {
  // Clamped before the multiplication, which runs in 64 bits: 5000000 s becomes 4000000000 ms,
  // which still fits uint32_t, and a negative total becomes 0.
  return static_cast<uint32_t>(std::clamp<qint64>(seconds, 0, 4000000) * 1000);
}
}  // namespace

TVirtualItem MakeFileRow(const QString& path, const TrackFileInfo& info, int32_t image) {
  TVirtualItem row;
  row.text[kTextName] = RowDisplayName(info.artist, info.title, path);
  row.text[kTextDuration] = DurationText(info.lengthMs);
  row.text[kTextPath] = path;
  row.imageIndex = image;
  return row;
}

TVirtualItem MakeFileRow(const QString& path, int32_t image) {
  return MakeFileRow(path, ReadTrackFileInfo(path), image);
}

TVirtualItem MakePlaylistRow(const QString& m3uPath) {
  TVirtualItem row;
  row.text[kTextName] = PlaylistRowName(m3uPath);
  row.text[kTextDuration] = FormatMinSec(SecondsToMs(ListSeconds(m3uPath)));
  row.text[kTextPath] = m3uPath;
  return row;
}

QList<TVirtualItem> RowsFromM3u(const QString& m3uPath, int32_t image, bool* ok) {
  QList<TVirtualItem> rows;
  // `ok` lets the sequencer tell a playlist it cannot open from an empty one.
  const QList<M3uEntry> entries = ReadM3u(m3uPath, -1, ok);
  rows.reserve(entries.size());
  for (const M3uEntry& e : entries) {
    TVirtualItem row;
    const QString text = e.text.trimmed();
    // A blank #EXTINF text counts as none, so the row is never nameless because of it.
    row.text[kTextName] = e.hasExtinf && !text.isEmpty() ? text : FileTitle(e.path);
    row.text[kTextDuration] = e.seconds > 0 ? FormatMinSec(SecondsToMs(e.seconds))
                                            : QStringLiteral("??:??");
    row.text[kTextPath] = e.path;
    // Block handling goes by this index, so tracks replacing a playlist row must carry that row's
    // image.
    row.imageIndex = image;
    rows.append(row);
  }
  return rows;
}
