#pragma once
// File information: the tag record of an audio file read by extension (ID3v1 for MP3 and WAV,
// Vorbis comments for Ogg, the ASF content objects for WMA), the one-line stream description,
// writing a tag record back, the ID3v1 genre names and the file-name parser used for files
// without a tag.
//
// Threads: every function may be called from any thread, but the reader instances behind
// GetFileInfo / SetFileTag / DescriptionLine are single-threaded: each thread that calls them
// gets instances of its own (created at its first call, freed when the thread ends), so two
// threads never share one. The programs call them from their UI thread only.
//
// Nothing here shows a window: the messages of SetFileTag and unreported I/O errors go through
// ReportMessage (common/platform/report.h).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The tag exchange record, 158 bytes, byte for byte as the callers store and pass it. Texts are
// code-page bytes (common/util/codepage.h), zero-filled after the text; a field whose first
// byte is zero is empty.
struct TagRecord {
  char marker[3];      // "TAG" (ID3v1 present / to be written), "OGG", "WMA"; anything else: no tag / remove it
  char title[30];
  char artist[30];
  char album[30];
  char year[4];
  char comment[30];
  uint8_t genreLength;  // 0..30: the genre as text, a length byte ...
  char genre[30];       // ... and 30 characters
};
static_assert(sizeof(TagRecord) == 158, "TagRecord is a fixed 158-byte record");
static_assert(std::is_trivially_copyable_v<TagRecord> && std::is_standard_layout_v<TagRecord>);

// Field helpers. A fixed field's text is its bytes up to the first zero byte (not trimmed).
template <std::size_t N>
QByteArray TagFieldText(const char (&field)[N]) {
  const void* zero = std::memchr(field, 0, N);
  return QByteArray(field, zero ? static_cast<const char*>(zero) - field : static_cast<qsizetype>(N));
}
// Zero-fills the field and copies the longest prefix of `text` that fits without cutting a
// character of the code page.
void SetTagField(char* field, int width, const QByteArray& text);
template <std::size_t N>
void SetTagField(char (&field)[N], const QByteArray& text) {
  SetTagField(field, static_cast<int>(N), text);
}
// The genre text: the first genreLength (at most 30) bytes, cut at the first zero byte.
QByteArray TagGenreText(const TagRecord& record);
// Sets the genre text (cut to 30 bytes at a character boundary) and its length byte.
void SetTagGenreText(TagRecord& record, const QByteArray& text);
// A record of zeros.
inline TagRecord EmptyTagRecord() {
  TagRecord record;
  std::memset(&record, 0, sizeof record);
  return record;
}

// Genre bytes of SetFileTag besides the genres 0..147.
constexpr uint8_t kGenreNone = 255;  // no genre ("<none>")
constexpr uint8_t kGenreKeep = 250;  // keep the genre byte the file has
constexpr int kGenreCount = 148;

// The 148 ID3v1 genre names, index 0 "Blues" .. 147 "Synthpop". Entries 136 "Christian Gangs",
// 140 "Contemporary Ch?" and 141 "Cristian Rock" are stored exactly so: tags and catalogues
// carry these texts.
const QStringList& GenreNames();

// Fills `record` from the file's tag by its extension and returns true when a tag was found:
// ".mp3" (and files named "line.in") and ".wav": the ID3v1 tag (a WAV record's marker is "TAG"
// whether or not one was found); ".ogg": the Vorbis comments, false when the file is not a
// valid Vorbis file; ".wma": the ASF content, false when it cannot be read; other extensions:
// false. A missing file gives false and leaves the record untouched; otherwise the record is
// zeroed first.
// With `description`, the stream description line (see DescriptionLine) is set too ("" when the
// file gave none).
// When the file exists but cannot be opened or read (an I/O error, not a short or malformed
// file): false; the reason goes to `ioError` when given (the caller reports it), otherwise it is
// reported through ReportMessage as an "Exception" message.
bool GetFileInfo(const QString& path, TagRecord& record, QString* description = nullptr,
                 QString* ioError = nullptr);

// The stream description of a file, at most 201 characters, by extension:
//   MP3: channel mode + "   " + bit rate + "kbit   " + sample rate + "Hz"
//   WAV: channels + "   " + sample rate + "Hz   " + bytes per second + " BytesPerSec"
//   Ogg, WMA: channels + "   " + bit rate + "kbit   " + sample rate + "Hz"
// "" for other extensions and for Ogg / WMA files that cannot be read.
QString DescriptionLine(const QString& path);

// Writes `record` into the file by its extension: ".mp3" / ".wav" the ID3v1 tag (marker "TAG"
// writes or updates it, any other marker removes an existing one; in an update, empty fields
// keep the stored value), ".ogg" the Vorbis comments (title, artist, comment, genre; the file's
// other comments are kept), ".wma" the ASF content objects (title, artist, album, comment,
// genre; the file's other values are kept). `genreByte` is 0..147, kGenreNone or kGenreKeep
// (MP3/WAV only). Other extensions: nothing, true.
// MP3/WAV: a missing file reports "Ошибка: файл не найден!", a read-only file that cannot be made
// writable "Ошибка: нет доступа к файлу!" (caption "Base tag editor"); other I/O errors are
// reported as an "Exception" message. Ogg / WMA writes report nothing. Returns false on any
// failure; a failed Ogg or WMA write leaves the file as it was.
bool SetFileTag(const QString& path, const TagRecord& record, uint8_t genreByte);

// The name of the file's format when SetFileTag cannot write its tag ("FLAC", "M4A", "OGA",
// "Ogg FLAC", "Ogg Opus", ...): an extension other than the four above, or an ".ogg" file whose
// first stream is not Vorbis. Empty when the tag can be written (or the file cannot be read,
// which the write then reports).
QString UnwritableTagFormat(const QString& path);

// Artist and title taken from a file name without a tag, as code-page bytes of at most 30 bytes
// each (cut at a character boundary), for the catalogue record's Artist and Title.
struct FileNameParts {
  QByteArray artist;
  QByteArray title;
};
// The name without folder and extension is split at the first of " - ", "_-_", "-", " _ ",
// "_ ", " _", "_" that occurs in it (at its first occurrence): artist before, title after.
// Without a separator the whole name is the artist and the title is empty.
FileNameParts ParseFileName(const QString& path);
