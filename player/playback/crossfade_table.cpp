/*
 * Turns the table into a fixed byte image and back, and derives the sequencer's thresholds from
 * it. The same image serves the hex text, the preset files and the equality test, so a layout
 * change in ToBytes must be matched in FromBytes. Floats are restored unchecked and only made
 * usable when a threshold or the fade-in is asked for. Presets go from a name through PathOf to an
 * IniFile, whose value is read or written as that image.
 */
#include "player/playback/crossfade_table.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "common/util/utilities.h"

namespace {

void PutFloat(char* out, float value) {
  // Shifting the bits keeps the order little-endian on any host: 1.0 is 0x3F800000 and is stored
  // as 00 00 80 3F.
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

float GetFloat(const char* in) {
  uint32_t bits = 0;
  // Without the uint8_t step a signed char such as 0x80 would be sign-extended and set all the
  // higher bits.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(in[i])) << (8 * i);
  return std::bit_cast<float>(bits);
}

double SaneSeconds(float seconds) {
  return std::isfinite(seconds) && seconds > 0 ? static_cast<double>(seconds) : 0.0;
}

}  // namespace

QByteArray CrossfadeTable::ToBytes() const {
  QByteArray bytes(kBytes, '\0');
  for (int k = 0; k < kTrackKindCount; ++k) {
    char* p = bytes.data() + k * kEntryBytes;
    const CrossfadeEntry& e = entry[k];
    PutFloat(p + 0, e.mixPoint);
    PutFloat(p + 4, e.fadePoint);
    PutFloat(p + 8, e.fadeIn);
    p[12] = e.mixOn ? 1 : 0;
    p[13] = e.fadeOn ? 1 : 0;
    p[14] = e.fadeInOn ? 1 : 0;
    p[15] = 0;
  }
  return bytes;
}

bool CrossfadeTable::FromBytes(const QByteArray& bytes) {
  if (bytes.size() < kBytes) return false;
  for (int k = 0; k < kTrackKindCount; ++k) {
    const char* p = bytes.constData() + k * kEntryBytes;
    CrossfadeEntry& e = entry[k];
    e.mixPoint = GetFloat(p + 0);
    e.fadePoint = GetFloat(p + 4);
    e.fadeIn = GetFloat(p + 8);
    e.mixOn = p[12] != 0;
    e.fadeOn = p[13] != 0;
    e.fadeInOn = p[14] != 0;
  }
  return true;
}

double CrossfadeTable::MixThresholdMs(int kind) const {
  const CrossfadeEntry& e = entry[(kind >= 0 && kind < kTrackKindCount) ? kind : kKindMusic];
  // A mix point of 2.5 s gives 2500 when switched on.
  return e.mixOn ? SaneSeconds(e.mixPoint) * 1000.0 : 0.0;
}

double CrossfadeTable::FadeThresholdMs(int kind) const {
  const CrossfadeEntry& e = entry[(kind >= 0 && kind < kTrackKindCount) ? kind : kKindMusic];
  return e.fadeOn ? SaneSeconds(e.fadePoint) * 1000.0 : 0.0;
}

double CrossfadeTable::ClampMusicFadeIn() {
  CrossfadeEntry& e = entry[kKindMusic];
  // 12 s becomes 10 and a negative or non-finite value becomes 0; fadeInOn is not looked at.
  const double clamped = std::min(SaneSeconds(e.fadeIn), kMaxFadeInSeconds);
  e.fadeIn = static_cast<float>(clamped);
  return clamped;
}

void CrossfadeTable::TakeEditableEntries(const CrossfadeTable& other) {
  // Relies on the kinds from music to jingle being consecutive numbers.
  for (int k = kKindMusic; k <= kKindJingle; ++k) entry[k] = other.entry[k];
}

void CrossfadeTable::SetOwnMixPoint(double seconds) {
  CrossfadeEntry& e = entry[kKindOwnMixPoint];
  e.mixPoint = static_cast<float>(seconds);
  e.fadePoint = static_cast<float>(seconds);
  e.mixOn = true;
  e.fadeOn = true;
}

bool CrossfadeTable::operator==(const CrossfadeTable& other) const {
  // Compares bit patterns, so identical NaNs are equal while 0.0 and -0.0 differ.
  return ToBytes() == other.ToBytes();
}

QByteArray CrossfadeTableToHex(const CrossfadeTable& table) {
  return table.ToBytes().toHex().toUpper();
}

bool CrossfadeTableFromHex(const QByteArray& hex, CrossfadeTable& table) {
  if (hex.size() < 2 * CrossfadeTable::kBytes) return false;
  const QByteArray digits = hex.left(2 * CrossfadeTable::kBytes);
  // fromHex skips characters that are not hex digits, which would shift the rest and leave too few
  // bytes; they are refused here instead.
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return table.FromBytes(QByteArray::fromHex(digits));
}

// --- presets ---------------------------------------------------------------------------------

namespace {
const QString kSection = QStringLiteral("Crossfade");
const QString kKey = QStringLiteral("Settings");
}  // namespace

CrossfadePresets::CrossfadePresets(const QString& folder) {
  folder_ = folder.isEmpty() ? ProgramFolder() + QStringLiteral("Presets/Crossfade/") : folder;
  // PathOf appends the file name directly, so the separator must be there.
  if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

QString CrossfadePresets::PathOf(const QString& name) const {
  // A preset name is a file name in the preset folder and nothing else: names with folder
  // separators (or "." and "..") could read, write or delete files elsewhere.
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name == QStringLiteral(".") || name == QStringLiteral(".."))
    return QString();
  return folder_ + name + QStringLiteral(".crp");
}

QStringList CrossfadePresets::Names() const {
  QStringList names;
  ListFilesByExt(folder_, QStringLiteral("crp"), names);
  return names;
}

bool CrossfadePresets::Load(const QString& name, CrossfadeTable& table) const {
  const QString path = PathOf(name);
  if (path.isEmpty() || !QFile::exists(path)) return false;
  IniFile ini(path);
  // Read into a buffer first, so a failed read leaves the caller's table as it was.
  QByteArray bytes(CrossfadeTable::kBytes, '\0');
  if (!ini.ReadBinary(kSection, kKey, bytes.data(), CrossfadeTable::kBytes)) return false;
  return table.FromBytes(bytes);
}

bool CrossfadePresets::Save(const QString& name, const CrossfadeTable& table, QString* error) const {
  const QString path = PathOf(name);
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("invalid preset name");
    return false;
  }
  QDir().mkpath(folder_);
  IniFile ini(path);  // keeps any other lines of an existing preset
  const QByteArray bytes = table.ToBytes();
  ini.WriteBinary(kSection, kKey, bytes.constData(), static_cast<int>(bytes.size()));
  return ini.Save(error);
}

bool CrossfadePresets::Delete(const QString& name) const {
  const QString path = PathOf(name);
  // A refused name stops here before remove; a file that does not exist also gives false.
  return !path.isEmpty() && QFile::remove(path);
}
