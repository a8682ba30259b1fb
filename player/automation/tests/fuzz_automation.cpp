// Fuzz target: the schedule and jingle-list readers over arbitrary bytes.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "player/automation/jingle_bank.h"
#include "player/automation/schedule_event.h"

// Runs both parsers on the same bytes and formats each parsed event too; results are discarded, so
// only a crash, hang or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const ScheduleEvent& e : ScheduleFromBytes(bytes)) {
    (void)e.ToRecord();
    for (int column = 0; column < kScheduleColumnCount; ++column) (void)ScheduleCellText(e, column);
  }
  (void)JingleListFromBytes(bytes);
  // Zero lets libFuzzer keep the input in its corpus, even when nothing parsed.
  return 0;
}
