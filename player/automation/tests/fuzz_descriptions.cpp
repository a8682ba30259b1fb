// Fuzz target: description texts and names over arbitrary bytes, and the hot-key table over
// arbitrary profile values. A text read from a file is written back as the same bytes; a name
// never holds "/" and stays within 255 bytes.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "player/automation/description_store.h"
#include "player/automation/hot_key_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = DescriptionTextFromBytes(bytes);
  if (DescriptionTextFromBytes(DescriptionBytesFromText(text)) != text) __builtin_trap();

  const QString name = DescriptionFileName(QStringLiteral("/") + QString::fromUtf8(bytes));
  if (name.contains(QLatin1Char('/')) || name.toUtf8().size() > 255) __builtin_trap();

  HotKeyTable::Values values{};
  std::memcpy(values.data(), data, std::min(size, sizeof(values)));
  HotKeyTable table(values);
  for (int slot = 0; slot <= HotKeyTable::kSlots + 1; ++slot) {
    (void)HotKeyName(table.Key(slot));
    table.SetEnabled(slot, !table.Enabled(slot));
    table.Assign(slot, table.Key(slot));
  }
  return 0;
}
