#pragma once
// The crossfade table: for each track kind, how many seconds before its effective end the next
// row starts (mix point), over how many seconds before its end the track fades to silence (fade
// point), and for music how long a track rises from silence (fade-in). Stored byte for byte in
// profiles and presets: five 16-byte entries, 80 bytes, little-endian.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Track kinds, the index into the table.
enum TrackKind : int {
  kKindCd = 0,             // CD track: never a mix point, fade point or fade-in
  kKindMusic = 1,
  kKindAdvertisement = 2,
  kKindJingle = 3,
  kKindOwnMixPoint = 4,    // display name carries its own point after the fade sign
};
constexpr int kTrackKindCount = 5;

struct CrossfadeEntry {
  float mixPoint = 0;   // seconds
  float fadePoint = 0;  // seconds
  float fadeIn = 0;     // seconds (used for music only)
  bool mixOn = false;
  bool fadeOn = false;
  bool fadeInOn = false;
};

struct CrossfadeTable {
  static constexpr int kEntryBytes = 16;
  static constexpr int kBytes = kTrackKindCount * kEntryBytes;  // 80
  static constexpr double kMaxFadeInSeconds = 10.0;

  std::array<CrossfadeEntry, kTrackKindCount> entry{};  // all zero, every point off

  // The 80 bytes: per entry float32 mix, fade, fade-in, then uint8 switches mix, fade, fade-in
  // and one reserved 0 byte.
  QByteArray ToBytes() const;
  // Reads the first 80 bytes; false (table untouched) when fewer are given.
  bool FromBytes(const QByteArray& bytes);

  // What the sequencer gives the deck for a row of `kind` (out-of-range kinds read as music):
  // the point in ms when switched on, else 0. Values that are not finite or are negative read
  // as 0 so that a damaged file cannot produce nonsense thresholds.
  double MixThresholdMs(int kind) const;
  double FadeThresholdMs(int kind) const;
  // The music fade-in clamped into 0..10 s; the clamped value is written back into entry 1.
  double ClampMusicFadeIn();

  // Copies the entries the operator edits (1..3) from `other`; entries 0 and 4 stay.
  void TakeEditableEntries(const CrossfadeTable& other);
  // Entry 4 for a row with its own point: mix = fade = `seconds`, both switched on.
  void SetOwnMixPoint(double seconds);

  bool operator==(const CrossfadeTable& other) const;
};

// The 80 bytes as 160 upper-case hex digits, and back (either case); false on a short or
// malformed value.
QByteArray CrossfadeTableToHex(const CrossfadeTable& table);
bool CrossfadeTableFromHex(const QByteArray& hex, CrossfadeTable& table);

// Crossfade presets: "<name>.crp" in the station's Presets/Crossfade folder, an INI file with
// [Crossfade] Settings = the 160 hex digits. UI thread.
class CrossfadePresets {
 public:
  // `folder` with or without a trailing "/"; by default the station's Presets/Crossfade.
  explicit CrossfadePresets(const QString& folder = QString());

  const QString& Folder() const { return folder_; }
  // File of a preset; empty for a name that would leave the folder (contains "/" or "\", or is
  // "." or ".."). An empty name gives the file ".crp".
  QString PathOf(const QString& name) const;
  // Names of the .crp files without extension, in the order the folder lists them.
  QStringList Names() const;
  // Reads a preset; false (table untouched) when it is missing or its value is not 80 bytes.
  bool Load(const QString& name, CrossfadeTable& table) const;
  // Writes the whole table (all 80 bytes) into the preset file, creating or replacing the key.
  bool Save(const QString& name, const CrossfadeTable& table, QString* error = nullptr) const;
  bool Delete(const QString& name) const;

 private:
  QString folder_;  // with trailing "/"
};
