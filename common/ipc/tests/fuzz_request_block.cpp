// Arbitrary bytes over the header and text of a request block, as a sender could leave them: the
// receiver's reads stay inside the block and its answer fits.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ipc/request_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ipc::RequestBlock sender;
  static unsigned char* raw = nullptr;
  constexpr size_t kWindow = ipc::RequestBlock::kHeaderBytes + 4096;
  if (!raw) {
    if (!sender.Create("")) __builtin_trap();
    const int fd = ::shm_open(ipc::RequestBlock::SystemName(sender.Number()).constData(), O_RDWR, 0);
    if (fd < 0) __builtin_trap();
    void* map = ::mmap(nullptr, kWindow, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) __builtin_trap();
    raw = static_cast<unsigned char*>(map);
  }
  std::memset(raw, 0, kWindow);
  std::memcpy(raw, data, size < kWindow ? size : kWindow);
  ipc::RequestBlock receiver;
  if (!receiver.Attach(sender.Number())) return 0;
  if (static_cast<size_t>(receiver.RequestText().size()) > ipc::RequestBlock::kRequestTextBytes) __builtin_trap();
  if (receiver.Take()) receiver.Answer(1, receiver.RequestText());
  if (static_cast<size_t>(receiver.AnswerText().size()) > ipc::RequestBlock::kAnswerTextBytes) __builtin_trap();
  (void)receiver.CurrentState();
  return 0;
}
