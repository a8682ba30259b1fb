// Arbitrary bytes as a ".dfs" file: every record's texts, the JSON line and the written bytes.
#include <cstddef>
#include <cstdint>

#include "database/catalogue/catalogue_dump.h"
#include "database/catalogue/catalogue_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const CatalogueRecord& record : ParseCatalogueBytes(bytes, 64)) {
    (void)CatalogueRecordJson(record);
    if (CatalogueRecordBytes(record).size() != kCatalogueRecordSize) __builtin_trap();
  }
  return 0;
}
