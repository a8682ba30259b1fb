// Arbitrary bytes as a profile or preset file (the crossfade, options and columns sections), as
// a display name for the track-kind rule and as a duration text.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "common/settings/ini_file.h"
#include "player/playback/crossfade_tab.h"
#include "player/playback/playback_profile.h"
#include "player/playback/track_kind.h"
#include "player/playback/virtual_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  IniFile file;
  file.FromBytes(bytes);
  CrossfadeTable table;
  QString preset;
  LoadCrossfadeSection(file, table, preset);
  CrossfadeTableFromHex(bytes, table);
  for (int kind = -1; kind <= kTrackKindCount; ++kind) {
    (void)table.MixThresholdMs(kind);
    (void)table.FadeThresholdMs(kind);
  }
  table.ClampMusicFadeIn();
  CrossfadeTabValues::FromTable(table).ApplyTo(table);
  CrossfadeOptions options;
  LoadCrossfadeOptions(file, options);
  ColumnWidths widths;
  LoadColumnsSection(file, widths, 5);

  const QString text = QString::fromUtf8(bytes);
  TrackKindRule rule;
  rule.advertisementId = options.advertisementId;
  rule.jingleId = options.jingleId;
  (void)DecideTrackKind(text, text, rule);
  rule.fadeSign = text.left(3);
  (void)DecideTrackKind(text, text, rule);
  (void)DurationTextSeconds(text);
  (void)RowDisplayName(text, text.mid(size / 2), text);
  return 0;
}
