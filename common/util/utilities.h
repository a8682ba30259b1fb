#pragma once
// Small free functions shared by the three programs: time texts, M3U totals, bits, file names,
// the supported audio extensions. FileLengthMs lives with the audio layer (common/audio).
#include <QString>
#include <QStringList>
#include <cstdint>

// "%.2d:%.2d" of minutes and seconds; "??:??" when ms is 0.
QString FormatMinSec(uint32_t ms);
// "%d:%.2d:%.2d" of hours, minutes and seconds (hours unpadded).
QString FormatHMS(uint32_t ms);
// "%.2d:%.2d.%0d" of minutes, seconds and tenths; "00:00.0" when ms is 0.
// The time texts may be called from any thread.
QString FormatMinSecTenths(uint32_t ms);

// Total of the "#EXTINF:" seconds of an M3U file. A missing file shows "Error" / "Плейлист "..."
// не найден!" through the message reporter and gives 0; a file without the header gives 0.
int ListSeconds(const QString& path);

// The suite's version for the suite's own programs (an existing file named "player", "Base",
// "Weaver" or "valmora"), empty for any other file.
QString FileVersion(const QString& path);

// Copies the first min(length, last + 1) bytes of `text` into `buffer`, without terminator, cut
// back to a character boundary of the code page; the rest of `buffer` is left as it was.
void CopyToChars(const QByteArray& text, char* buffer, int last);

bool TestBit(uint32_t value, int bit);
uint32_t SetBit(uint32_t value, int bit);

// Clears `names` and adds the name without extension of every file in `folder` whose extension
// is `ext` (without dot, compared without regard to case), sorted by name without regard to case
// (the order NTFS listed them in; Linux file systems list in no useful order). Folders are not
// listed.
void ListFilesByExt(const QString& folder, const QString& ext, QStringList& names);

// The 15 supported extensions, with the dot, lower case.
const QStringList& SupportedExtensions();
// True when the lower-cased `ext` (with its dot) is one of the supported extensions.
bool IsSupportedExtension(const QString& ext);
// The extension of `path` with its dot ("" when none), as the callers of IsSupportedExtension pass it.
QString FileExtension(const QString& path);

// The file name without folder and without its last extension ("song.live" for ".../song.live.mp3").
QString FileTitle(const QString& path);
