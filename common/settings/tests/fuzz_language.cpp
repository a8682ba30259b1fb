// libFuzzer target of the language-file reader: any bytes read, no value longer than its limit,
// no NUL character in a text, the keyed lists always of their length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/settings/language_file.h"
#include "common/util/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const pages[] = {"UTF-8", "CP1251"};
  codepage::Select(pages[data[0] % 2]);
  language::LanguageFile file;
  file.FromBytes(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
  for (const QString& section : file.Ini().Sections()) {
    for (const QString& key : file.Keys(section)) {
      const QString text = file.Text(section, key);
      if (text.size() > language::kMaxValueChars || text.contains(QChar(0))) std::abort();
    }
    if (file.List(section, QStringLiteral("c"), 0, 8).size() != 9) std::abort();
  }
  return 0;
}
