#pragma once
// Track descriptions: one text file per audio file in the station's "Txt/" folder, and the row
// marks of the playlist rows that have one.
//
// Naming (Linux has no short 8.3 names to build the name from): the audio file's absolute path
// with its extension replaced by ".txt", then every "/" and ":" replaced by "_", so that two
// files of the same name in different folders have different descriptions. A name longer than
// 255 bytes (the file-name limit) is cut at a character boundary and ends with "~" and the first
// eight hexadecimal digits of the SHA-1 of the whole path. Description files made on Windows
// (named from the short path, "C__MUSIC_SONG.txt") are left as they are.
//
// Files are read and written whole in the station's code page, lines ending in CR LF as on
// Windows; writes are atomic. UI thread (or any one thread at a time).
#include <QString>

class PlaylistModel;

// The name of the description of `audioPath` (no folder); "" for an empty path.
QString DescriptionFileName(const QString& audioPath);
// `folder` (with trailing "/") + the name, or "" when the audio file does not exist (such a
// file has no description, as on Windows where its short name cannot be found).
QString DescriptionFileFor(const QString& audioPath, const QString& folder);
// The station's "Txt/" folder.
QString DescriptionsFolder();

// Memo text from the bytes of a description file and back (the file's form: lines ending in
// CR LF in the station's code page). Text read from a file gives the same bytes when written.
QString DescriptionTextFromBytes(QByteArray bytes);
QByteArray DescriptionBytesFromText(const QString& text);
// Reads a description into memo text (line ends as "\n", the last line end dropped).
bool ReadDescription(const QString& path, QString* text, QString* error);
// Writes memo text as lines (the folder is created when missing); the old file stays whole when
// the write fails.
bool WriteDescription(const QString& path, const QString& text, QString* error);
// Removes a description; a file that is already gone counts as removed.
bool DeleteDescription(const QString& path, QString* error);

// Row marks: rows first..last (clamped to the list) get image 37 when their description file
// exists and 0 otherwise; block rows (images 24 and 25) are left alone. Only changed rows are
// repainted.
void MarkDescriptionRows(PlaylistModel& list, int first, int last, const QString& folder);
// The rows marked when a description is shown: from the first visible one to 50 rows further.
constexpr int kDescriptionMarkRows = 50;
