// libFuzzer target of the M3U reader: any bytes parse, totals are never negative, and in UTF-8 the
// entries written read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/util/codepage.h"
#include "common/util/m3u.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  codepage::Select(data[0] & 2 ? "CP1251" : "UTF-8");
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  if (M3uTotalSeconds(bytes) < 0) std::abort();
  const QList<M3uEntry> entries = ParseM3u(bytes, "/station/lists/", -1, utf8);
  for (const M3uEntry& e : entries)
    if (e.seconds < 0 || e.path.isEmpty()) std::abort();
  if (ParseM3u(bytes, "/station/lists/", 1, utf8).size() > 1) std::abort();

  if (codepage::IsUtf8()) {
    const QList<M3uEntry> again = ParseM3u(M3uToBytes(entries), "/elsewhere/");
    if (again.size() != entries.size()) std::abort();
    for (qsizetype i = 0; i < entries.size(); ++i)
      if (again[i].path != entries[i].path || again[i].seconds != entries[i].seconds || again[i].text != entries[i].text)
        std::abort();
  }
  return 0;
}
