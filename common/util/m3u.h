#pragma once
// The suite's M3U dialect: "#EXTM3U", then per entry "#EXTINF:" + seconds + "," + text and the
// path, 8-bit text in the station code page, CR LF line ends when written.
#include <QList>
#include <QString>

struct M3uEntry {
  QString path;          // absolute where the file gave a relative path
  int seconds = 0;       // from the "#EXTINF:" line; 0 without one or when not a number
  QString text;          // display text after the first "," of the "#EXTINF:" line
  bool hasExtinf = false;
};

// Reads the entries of an M3U file: "#EXTM3U" lines skipped, an "#EXTINF:" line gives the
// duration and text of the following path line, relative paths made absolute against the
// playlist's folder ("\" and "/" both separate folders; "C:\..." and "\\server\..." kept as they
// stand), a UTF-8 byte-order mark skipped, CR LF and LF (and a lone CR) end a line, blank lines
// skipped.
// Other lines starting with "#" are comments or directives of other players and skipped.
// `maxEntries` < 0 reads them all. `ok` is false when the file cannot be opened.
QList<M3uEntry> ReadM3u(const QString& path, int maxEntries = -1, bool* ok = nullptr);

// The same from the file's bytes, relative paths taken against `playlistFolder` (trailing "/").
// `utf8` reads the bytes as UTF-8 whatever the code page (".m3u8" files); a byte-order mark
// does the same on its own.
QList<M3uEntry> ParseM3u(const QByteArray& bytes, const QString& playlistFolder, int maxEntries = -1,
                         bool utf8 = false);

// The path of one M3U path line made absolute against `playlistFolder` (with trailing "/"):
// "/..." (absolute here), "C:\..." and "\\server\..." (Windows paths, naming no file here) and
// URLs stay as they stand, "file://" URLs become local paths; anything else is relative: one
// leading "\" is dropped, "\" becomes "/", and the result is put below the folder.
QString ResolveM3uPath(const QString& line, const QString& playlistFolder);

// Seconds of an "#EXTINF:" line: the text after "#EXTINF:" up to the first ","; 0 without a
// comma, when it is not a number or is negative; a decimal number counts its whole seconds.
int ExtinfSeconds(const QString& line);

// The total of ListSeconds (utilities.h) from the file's bytes: 0 unless the first line is
// "#EXTM3U" (after trimming); then each line containing "#EXTINF:" adds its seconds and the line
// after it (its path) is skipped.
int M3uTotalSeconds(const QByteArray& bytes);

// Writes "#EXTM3U" and the entries (each "#EXTINF:" seconds "," text, then path) with CR LF,
// atomically, in the station code page. A line break inside a text or path is written as a space.
// False when the file cannot be written (the old file is then left as it was).
bool WriteM3u(const QString& path, const QList<M3uEntry>& entries);
// The bytes WriteM3u writes.
QByteArray M3uToBytes(const QList<M3uEntry>& entries);
