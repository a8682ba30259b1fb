#pragma once
// The player's tag page as logic: what it shows for the selected row's file (the five texts, the
// genre, the "Tag" box and the stream description) and what "Save" writes (an ID3v1 tag for MP3
// and WAV files, Vorbis comments for Ogg, the ASF content for WMA), with the row refreshed
// afterwards. The page itself (ui/tag_page.h) only shows these values. UI thread.
#include <QString>
#include <QStringList>

class PlaylistModel;

struct TagPageValues {
  QString path;          // the file shown ("" with no row selected)
  QString title, artist, album, year, comment;
  QString genre;         // the genre box's text
  bool tag = false;      // the "Tag" box
  QString description;   // the line in " File information  "
};

// "<none>" followed by the 148 genre names.
QStringList TagPageGenres();

// What the page shows for `path`: the file read with its description, the five texts cut at the
// first zero byte and trimmed of spaces and control characters, the genre text, "Tag" set. An
// empty path (no row selected) gives empty values.
TagPageValues ReadTagPage(const QString& path);

// "Save" (or Enter in a field): writes `values` into their file unless it is an ".m3u" playlist.
// The marker is "TAG" with the box set, else "000" (which removes an ID3v1 tag); an empty field
// is written as one space so that the stored value is cleared rather than kept. `genreIndex` is
// the position chosen in the genre box (0 "<none>", -1 no choice: both the genre byte 255).
// False when nothing was written.
bool SaveTagPage(const TagPageValues& values, int genreIndex);

// The row after a save: its display name and duration read from the file again (a CD track
// whose duration is known keeps it). Nothing happens when the row no longer holds `path`.
void RefreshRowFromFile(PlaylistModel& list, int index, const QString& path);
