#pragma once
// One playlist row and the rules that fill its texts. Rows are plain values owned by the list
// that holds them; copying a row copies its texts (shared, copy-on-write) and flags.
#include <QString>
#include <array>
#include <cstdint>

// Meaning of the row texts in the Main and Temp lists. The find-result list uses texts 0..3 as
// artist, title, duration and path.
enum RowText : int {
  kTextNumber = 0,    // "1", "2", ... rewritten by renumbering
  kTextArtist = 1,    // empty for rows added from files (Temp shows it, Main hides it)
  kTextName = 2,      // display name
  kTextDuration = 3,  // "mm:ss", "??:??" when the length cannot be read
  kTextPath = 4,      // full file path, "line.in", or an .m3u path for a playlist row
};
constexpr int kRowTextCount = 12;

// Image indices of a row (the icons are the view's).
enum RowImage : int32_t {
  kImagePlain = 0,
  kImageBlockWaiting = 24,  // scheduled block row that has not played yet
  kImageBlockPlayed = 25,   // block row that has started playing
  kImageDescription = 37,   // row with a description file
};

struct TVirtualItem {
  std::array<QString, kRowTextCount> text;
  int32_t imageIndex = kImagePlain;
  bool playing = false;
  bool next = false;
  bool reserved = false;

  const QString& Number() const { return text[kTextNumber]; }
  const QString& DisplayName() const { return text[kTextName]; }
  const QString& Duration() const { return text[kTextDuration]; }
  const QString& Path() const { return text[kTextPath]; }
};

// The display name of a row made from an audio file: artist and title as read from the tag
// (cut at the first NUL, trimmed of characters below 33 at both ends); "artist - title", the one
// that is present, or for an artist beginning with "~" the artist without it (at most 30
// characters) directly followed by the title; the file name without folder and extension when
// the tag gives nothing.
QString RowDisplayName(const QString& artist, const QString& title, const QString& path);

// The display name of a playlist row: "PLAYLIST  " + file name.
QString PlaylistRowName(const QString& m3uPath);

// True for a row that stands for an .m3u playlist (its path ends in ".m3u", any case).
bool IsPlaylistRow(const TVirtualItem& row);

// Seconds of a duration text as the summary line reads it: minutes before the first ":" (0 when
// unreadable) times 60 plus the two digits after it (-1 when unreadable). -1 means unknown.
int DurationTextSeconds(const QString& duration);
