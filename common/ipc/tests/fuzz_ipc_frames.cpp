// Arbitrary bytes as a message frame, a reply frame and a window description.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/ipc/message_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (const auto frame = ipc::DecodeMessageFrame(bytes)) {
    if (ipc::EncodeMessageFrame(*frame) != bytes) __builtin_trap();
  }
  (void)ipc::DecodeReplyFrame(bytes);
  if (const auto info = ipc::DecodeWindowInfo(bytes)) (void)ipc::EncodeWindowInfo(*info);
  return 0;
}
