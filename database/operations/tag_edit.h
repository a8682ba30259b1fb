#pragma once
// The tag editor's rules, without its window: what it shows for one or several rows, the record
// and genre byte its "OK" gives, and writing the edit into each file and back into the rows.
//
// Tags are never lost by an edit of several rows: an empty field keeps each file's own value for
// Ogg and WMA files too (their writers take every field as given), "Не изменять" keeps the genre
// text of Ogg and WMA files as well as the ID3v1 genre byte, "<none>" writes an empty genre, a new
// ID3v1 tag gets genre byte 255 rather than a "keep" byte that no tag holds, and removing the tags
// of several files is asked first. UI thread.
#include <QString>
#include <cstdint>
#include <vector>

#include "common/tags/file_info.h"

class Catalogue;

struct TagEditorInput {
  bool several = false;
  QString file;  // the one row's file; empty for several rows
  QString title, artist, album, year, comment, genre;
};
// Step 1 of opening: the one row's texts (at most 30 characters, the year 4), or empty fields
// for several rows.
TagEditorInput TagEditorInputFor(const Catalogue& catalogue, const std::vector<qsizetype>& rows);

// The genre box: item 0 "<none>", items 1..148 the ID3v1 genres.
// The item for a genre text: 0 when it is empty, the listed genre (any case), -1 when not listed.
int GenreItemFor(const QString& genreText);

struct TagEditorChoice {
  bool id3v1 = true;  // "ID3v1 Tag"
  QString title, artist, album, year, comment;
  QString genreText;  // the box's text
  int genreItem = 0;  // the box's item, -1 for a typed text
  bool noChangeGenre = false;
};
struct TagEdit {
  TagRecord record;
  uint8_t genreByte = kGenreNone;
};
// "OK": marker "TAG" or "000", genre byte 0..147, 255 "<none>", 254 a typed genre, 250 "Не
// изменять", the texts cut to their fields.
TagEdit MakeTagEdit(const TagEditorChoice& choice);

// Applies the edit to every row in order: the file is written, read back, and the row's texts
// are taken from what was read. A read-back error goes to the error log ("id3v11Click") and the
// next row follows. With several rows and the tag cleared, the operator is asked first; false
// when the answer was no (nothing is written).
bool ApplyTagEdit(Catalogue& catalogue, const std::vector<qsizetype>& rows, const TagEdit& edit);

// True when the file ends in an ID3v1 tag.
bool HasId3v1Tag(const QString& path);
