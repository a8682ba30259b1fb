#pragma once
// Rows made from files: the display name from the file's tag, the duration text from its length,
// playlist rows for .m3u files, and the rows of an .m3u file's entries. UI thread (reads files).
#include <QList>
#include <QString>
#include <cstdint>

#include "player/playback/sequencer_hooks.h"
#include "player/playback/virtual_item.h"

// The file's tag (artist, title as text) and its length in ms (0 when unknown).
TrackFileInfo ReadTrackFileInfo(const QString& path);
// "mm:ss", "??:??" for 0.
QString DurationText(uint32_t lengthMs);
// A row of an audio file (or "line.in"): display name by the tag rule, duration, path, image.
TVirtualItem MakeFileRow(const QString& path, int32_t image = kImagePlain);
TVirtualItem MakeFileRow(const QString& path, const TrackFileInfo& info, int32_t image = kImagePlain);
// A playlist row: "PLAYLIST  " + file name, the total of its #EXTINF durations, the .m3u path.
TVirtualItem MakePlaylistRow(const QString& m3uPath);
// One row per entry of an .m3u file, in file order: the "#EXTINF:" text (or the file name) and
// seconds; the tag is read when the row starts. `ok` false when the file cannot be opened.
QList<TVirtualItem> RowsFromM3u(const QString& m3uPath, int32_t image, bool* ok = nullptr);
