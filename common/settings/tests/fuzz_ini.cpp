// libFuzzer target of the settings-file reader: any bytes load, and what is saved loads again to
// the same bytes; a value written is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/settings/ini_file.h"
#include "common/util/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the code page: UTF-8, a single-byte page or a multi-byte one.
  static const char* const pages[] = {"UTF-8", "CP1251", "GBK"};
  codepage::Select(pages[data[0] % 3]);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  IniFile ini;
  ini.FromBytes(bytes);
  const QByteArray saved = ini.ToBytes();
  IniFile again;
  again.FromBytes(saved);
  if (again.ToBytes() != saved) std::abort();

  unsigned char block[16];
  for (const QString& section : ini.Sections()) {
    for (const QString& key : ini.Keys(section)) {
      if (!ini.HasKey(section, key)) std::abort();
      (void)ini.ReadString(section, key);
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadBool(section, key, false);
      (void)ini.ReadBinary(section, key, block, sizeof block);
      (void)ini.ReadFloat(section, key, 0);
    }
  }
  const QStringList sections = ini.Sections();
  if (!sections.isEmpty()) {
    const QStringList keys = ini.Keys(sections.first());
    const QString key = keys.isEmpty() ? QStringLiteral("Key") : keys.first();
    ini.WriteInteger(sections.first(), key, 42);
    if (ini.ReadInteger(sections.first(), key, 0) != 42) std::abort();
  }
  ini.WriteString("Fuzz", "Value", "a b");
  again.FromBytes(ini.ToBytes());
  if (again.ReadString("fuzz", "value") != "a b") std::abort();
  ini.EraseSection(sections.isEmpty() ? QStringLiteral("Fuzz") : sections.last());
  return 0;
}
