#pragma once
// The profile sections (and player.ini keys) that belong to the playlist and the sequencer, read
// and written as the profile code calls them: the crossfade table, the crossfade identifiers and
// amplifications with the row colours, the fade sign and the column widths. Missing keys give
// the defaults; nothing here saves the file. UI thread.
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

#include "player/playback/crossfade_table.h"

class IniFile;

// Colours are stored as Windows colour values, 0x00BBGGRR.
QColor ColourFromWindows(int value);
int ColourToWindows(const QColor& colour);

// [Crossfade] Settings (80 bytes as hex) and LastPreset (default "Default"). A missing or short
// Settings value leaves `table` as it is.
void LoadCrossfadeSection(const IniFile& profile, CrossfadeTable& table, QString& lastPreset);
void SaveCrossfadeSection(IniFile& profile, const CrossfadeTable& table, const QString& lastPreset);

// The crossfade keys of [Options].
struct CrossfadeOptions {
  static constexpr int kAmpLimit = 20;
  QString advertisementId = QStringLiteral("commercial");  // ID_A
  QString jingleId = QStringLiteral("jingle");              // ID_J
  int advertisementAmp = 0;                                  // AMP_2, dB, -20..20
  int jingleAmp = 0;                                         // AMP_3, dB, -20..20
  QColor advertisementColour = ColourFromWindows(0x868686);  // Color_A
  QColor jingleColour = ColourFromWindows(0x800000);         // Color_J
};
// Amplifications outside -20..20 (a hand-edited file) are clamped into the range.
void LoadCrossfadeOptions(const IniFile& profile, CrossfadeOptions& options);
void SaveCrossfadeOptions(IniFile& profile, const CrossfadeOptions& options);

// player.ini [Options] FadeSign, default "*".
QString ReadFadeSign(const IniFile& playerIni);

// [Columns] Master and Slave: 16 signed 32-bit widths each (64 bytes), first column first.
struct ColumnWidths {
  static constexpr int kSlots = 16;
  std::array<int32_t, kSlots> master{};
  std::array<int32_t, kSlots> slave{};
};
// Only the first `columns` slots are read (the views have five columns), so a shorter value still
// loads. False (widths untouched) when there is no Master value; Slave is read only along with it.
bool LoadColumnsSection(const IniFile& profile, ColumnWidths& widths, int columns = ColumnWidths::kSlots);
void SaveColumnsSection(IniFile& profile, const ColumnWidths& widths);
