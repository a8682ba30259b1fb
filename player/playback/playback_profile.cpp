/*
 * Moves playlist and sequencer settings between an IniFile and plain structs, each load function
 * paired with a save function that uses the same section and key names. Binary values pass through
 * byte arrays: the crossfade table converts itself, the column widths go through the two block
 * helpers here. Loads change only what they can read or have a default for, so the caller's
 * structs should hold usable values beforehand.
 */
#include "player/playback/playback_profile.h"

#include <algorithm>

#include "common/settings/ini_file.h"

namespace {

// Lowest byte first, whatever the machine's byte order: a width of 300 (0x12C) is stored as 2C 01
// 00 00.
QByteArray Int32Block(const std::array<int32_t, ColumnWidths::kSlots>& values) {
  QByteArray bytes(ColumnWidths::kSlots * 4, '\0');
  for (int i = 0; i < ColumnWidths::kSlots; ++i) {
    const uint32_t v = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return bytes;
}

// Fills as many slots as `bytes` has whole groups of four and leaves the rest alone. The caller
// must pass at most kSlots * 4 bytes, as the index into `values` is not checked here.
void FromInt32Block(const QByteArray& bytes, std::array<int32_t, ColumnWidths::kSlots>& values) {
  for (int i = 0; i < static_cast<int>(bytes.size()) / 4; ++i) {
    uint32_t v = 0;
    // The step through uint8_t stops a byte of 0x80 or more from being sign-extended over the
    // higher bytes.
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + b])) << (8 * b);
    values[i] = static_cast<int32_t>(v);
  }
}

}  // namespace

// Red sits in the lowest byte, so 0x800000 gives red 0, green 0, blue 128. The top byte is
// ignored.
QColor ColourFromWindows(int value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

int ColourToWindows(const QColor& colour) {
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

void LoadCrossfadeSection(const IniFile& profile, CrossfadeTable& table, QString& lastPreset) {
  QByteArray bytes(CrossfadeTable::kBytes, '\0');
  // Read into a scratch buffer, so a failed read cannot leave the table half changed.
  if (profile.ReadBinary(QStringLiteral("Crossfade"), QStringLiteral("Settings"), bytes.data(),
                         CrossfadeTable::kBytes))
    table.FromBytes(bytes);
  lastPreset = profile.ReadString(QStringLiteral("Crossfade"), QStringLiteral("LastPreset"),
                                  QStringLiteral("Default"));
}

void SaveCrossfadeSection(IniFile& profile, const CrossfadeTable& table, const QString& lastPreset) {
  const QByteArray bytes = table.ToBytes();
  profile.WriteBinary(QStringLiteral("Crossfade"), QStringLiteral("Settings"), bytes.constData(),
                      static_cast<int>(bytes.size()));
  profile.WriteString(QStringLiteral("Crossfade"), QStringLiteral("LastPreset"), lastPreset);
}

void LoadCrossfadeOptions(const IniFile& profile, CrossfadeOptions& options) {
  const QString s = QStringLiteral("Options");
  const CrossfadeOptions defaults;
  const int limit = CrossfadeOptions::kAmpLimit;
  options.advertisementId = profile.ReadString(s, QStringLiteral("ID_A"), defaults.advertisementId);
  options.jingleId = profile.ReadString(s, QStringLiteral("ID_J"), defaults.jingleId);
  // A stored 35 is loaded as 20, a stored -35 as -20.
  options.advertisementAmp = std::clamp(profile.ReadInteger(s, QStringLiteral("AMP_2"), 0), -limit, limit);
  options.jingleAmp = std::clamp(profile.ReadInteger(s, QStringLiteral("AMP_3"), 0), -limit, limit);
  options.advertisementColour = ColourFromWindows(profile.ReadInteger(s, QStringLiteral("Color_A"), 0x868686));
  options.jingleColour = ColourFromWindows(profile.ReadInteger(s, QStringLiteral("Color_J"), 0x800000));
}

void SaveCrossfadeOptions(IniFile& profile, const CrossfadeOptions& options) {
  const QString s = QStringLiteral("Options");
  profile.WriteString(s, QStringLiteral("ID_A"), options.advertisementId);
  profile.WriteString(s, QStringLiteral("ID_J"), options.jingleId);
  profile.WriteInteger(s, QStringLiteral("AMP_2"), options.advertisementAmp);
  profile.WriteInteger(s, QStringLiteral("AMP_3"), options.jingleAmp);
  profile.WriteInteger(s, QStringLiteral("Color_A"), ColourToWindows(options.advertisementColour));
  profile.WriteInteger(s, QStringLiteral("Color_J"), ColourToWindows(options.jingleColour));
}

QString ReadFadeSign(const IniFile& playerIni) {
  return playerIni.ReadString(QStringLiteral("Options"), QStringLiteral("FadeSign"), QStringLiteral("*"));
}

bool LoadColumnsSection(const IniFile& profile, ColumnWidths& widths, int columns) {
  const QString s = QStringLiteral("Columns");
  // Keeps the buffers between 4 and 64 bytes, which is what FromInt32Block relies on: 0 columns
  // count as 1, 40 as 16.
  columns = std::clamp(columns, 1, static_cast<int>(ColumnWidths::kSlots));
  QByteArray master(columns * 4, '\0');
  if (!profile.ReadBinary(s, QStringLiteral("Master"), master.data(), static_cast<int>(master.size())))
    return false;
  FromInt32Block(master, widths.master);
  QByteArray slave(columns * 4, '\0');
  // A missing Slave value leaves those widths as they were, and the result is still true.
  if (profile.ReadBinary(s, QStringLiteral("Slave"), slave.data(), static_cast<int>(slave.size())))
    FromInt32Block(slave, widths.slave);
  return true;
}

// Writes all 16 slots, also those a load with fewer columns skipped, so these should hold sensible
// values before saving.
void SaveColumnsSection(IniFile& profile, const ColumnWidths& widths) {
  const QByteArray master = Int32Block(widths.master);
  const QByteArray slave = Int32Block(widths.slave);
  profile.WriteBinary(QStringLiteral("Columns"), QStringLiteral("Master"), master.constData(),
                      static_cast<int>(master.size()));
  profile.WriteBinary(QStringLiteral("Columns"), QStringLiteral("Slave"), slave.constData(),
                      static_cast<int>(slave.size()));
}
