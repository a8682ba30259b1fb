// Arbitrary bytes as result slots of the search block and as Base's command line: every slot is
// read within its fields, whatever its length bytes say.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ipc/protocol.h"
#include "database/exchange/base_command_line.h"
#include "player/frame/search_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char slot[kSearchSlotBytes];
  for (size_t offset = 0; offset < size; offset += kSearchSlotBytes) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, data + offset, std::min<size_t>(kSearchSlotBytes, size - offset));
    const SearchResult r = SearchDatabaseClient::ReadResult(slot);
    if (r.title.size() > 30 || r.artist.size() > 30 || r.file.size() > 255) __builtin_trap();
  }
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArray request = SearchDatabaseClient::RequestBytes(text);
  if (request.size() > kSearchTextMax + 1 || static_cast<unsigned char>(request[0]) != request.size() - 1) __builtin_trap();
  (void)ParseBaseCommandLine(text.split(QLatin1Char(' ')));
  return 0;
}
