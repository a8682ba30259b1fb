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
// stand), a UTF-8 byte-order mark skipped, CR LF and LF both end a line, blank lines skipped.
// `maxEntries` < 0 reads them all. `ok` is false when the file cannot be opened.
QList<M3uEntry> ReadM3u(const QString& path, int maxEntries = -1, bool* ok = nullptr);

// The path of one M3U path line made absolute against `playlistFolder` (with trailing "/").
QString ResolveM3uPath(const QString& line, const QString& playlistFolder);

// Writes "#EXTM3U" and the entries (each "#EXTINF:" seconds "," text, then path) with CR LF,
// atomically. False when the file cannot be written (the old file is then left as it was).
bool WriteM3u(const QString& path, const QList<M3uEntry>& entries);
