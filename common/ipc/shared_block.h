#pragma once
// A named block of shared memory between the suite's processes (the search block, the player's
// command-line block). POSIX shared memory named "/valmora-<uid>-<runtime tag>-<name>", mode
// 0600, refused when it exists but belongs to another user or is open to others. The block lives
// while a process holds it: every holder keeps a shared lock on a companion file in the runtime
// folder, and the last one to close removes the block. UI thread of the process that owns the
// object (the object itself is not thread-safe; the memory is shared as the protocol says).
#include <QString>
#include <cstddef>
#include <cstdint>

namespace ipc {

class SharedBlock {
 public:
  SharedBlock() = default;
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // Creates the block (zero-filled) or opens the existing one, and maps `size` bytes for reading
  // and writing. False, with the reason in `error`, when that is not possible.
  bool Open(const QString& name, size_t size, QString* error = nullptr);
  // Unmaps the block; removes it when no other process holds it.
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  // True when this Open created the block.
  bool Created() const { return created_; }
  unsigned char* Data() { return static_cast<unsigned char*>(data_); }
  const unsigned char* Data() const { return static_cast<const unsigned char*>(data_); }
  size_t Size() const { return size_; }

  // The system name of the block called `name`.
  static QByteArray SystemName(const QString& name);

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool created_ = false;
  int holderFd_ = -1;  // the shared lock that counts this process as a holder
  QByteArray systemName_;
};

// The search block of one player: "SHARED_DATA_FILE" followed by the player's window handle in
// decimal, so that two players (two stations, or NoCopy 0) never share one block.
QString SearchBlockName(uint32_t playerWindow);

}  // namespace ipc
