/*
 * Maps BaseOptions to and from the sections of an ini file and picks a row's colour slot from its
 * file name. Reading starts from a default-constructed struct and passes each field as its own
 * fallback, so the default values stay in the header. Reading and writing share section and key
 * names, so a key renamed in one function must be renamed in the other.
 */
#include "database/operations/base_options.h"

#include <QFileInfo>
#include <algorithm>

#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"

namespace {
const QString kOptions = QStringLiteral("Options");
const QString kFont = QStringLiteral("Font");
const QString kData = QStringLiteral("Data");
}  // namespace

// Joined without a separator, so ProgramFolder() has to end with one.
QString BaseOptionsPath() { return ProgramFolder() + QStringLiteral("Base.ini"); }

BaseOptions ReadBaseOptions(const IniFile& ini) {
  BaseOptions o;
  o.catalogue = ReadCatalogueOptions(ini);
  o.tagNoChangeGenre = ini.ReadBool(kOptions, QStringLiteral("Tag_NoChangeGenre"), o.tagNoChangeGenre);
  o.volume = std::clamp(ini.ReadInteger(kOptions, QStringLiteral("Volume"), o.volume), 0, 100);
  o.monType = ini.ReadInteger(kOptions, QStringLiteral("MonType"), o.monType);
  // An unknown output becomes Normal, not the nearest bound: -1 gives 3, not 0.
  if (o.monType < BaseOptions::LeftChannel || o.monType > BaseOptions::Normal) o.monType = BaseOptions::Normal;
  // Four 32-bit little-endian values; a missing or short value keeps the defaults.
  uint8_t bytes[16];
  // Each byte is widened before its shift; as a plain int, 0x80 or more shifted by 24 would reach
  // the sign bit.
  if (ini.ReadBinary(kOptions, QStringLiteral("Colors"), bytes, sizeof bytes))
    for (int i = 0; i < 4; ++i)
      o.colours[i] = uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16 |
                     uint32_t(bytes[i * 4 + 3]) << 24;
  o.colour1 = ini.ReadInteger(kOptions, QStringLiteral("Color1"), o.colour1);
  o.fontName = ini.ReadString(kFont, QStringLiteral("Name"), o.fontName);
  o.fontSize = ini.ReadInteger(kFont, QStringLiteral("Size"), o.fontSize);
  o.fontStyle = ini.ReadInteger(kFont, QStringLiteral("Style"), o.fontStyle);
  o.lastBaseName = ini.ReadString(kData, QStringLiteral("LastBaseName"), o.lastBaseName);
  return o;
}

void WriteBaseOptions(IniFile& ini, const BaseOptions& o) {
  WriteCatalogueOptions(ini, o.catalogue);
  ini.WriteBool(kOptions, QStringLiteral("Tag_NoChangeGenre"), o.tagNoChangeGenre);
  ini.WriteInteger(kOptions, QStringLiteral("Volume"), o.volume);
  ini.WriteInteger(kOptions, QStringLiteral("MonType"), o.monType);
  uint8_t bytes[16];
  // Lowest byte first, as the reader expects, whatever the host's byte order: 0x800000 is stored
  // as 00 00 80 00.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(o.colours[i] >> (8 * b));
  ini.WriteBinary(kOptions, QStringLiteral("Colors"), bytes, sizeof bytes);
  ini.WriteString(kFont, QStringLiteral("Name"), o.fontName);
  ini.WriteInteger(kFont, QStringLiteral("Size"), o.fontSize);
  ini.WriteInteger(kFont, QStringLiteral("Style"), o.fontStyle);
  ini.WriteString(kData, QStringLiteral("LastBaseName"), o.lastBaseName);
}

int ColourSlotOf(const QString& file) {
  // The suffix starts after the last dot, so "a.b.OGG" gives "ogg". These slots are numbered
  // differently from statistics::FileType, where WAV is 1.
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("wma")) return BaseOptions::ColourWma;
  if (ext == QLatin1String("ogg")) return BaseOptions::ColourOgg;
  if (ext == QLatin1String("wav")) return BaseOptions::ColourWav;
  return BaseOptions::ColourMp3;
}
