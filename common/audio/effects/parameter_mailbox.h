#pragma once
// Hands a small parameter record from the UI thread to the audio thread without a lock.
// The writer bumps a sequence number around the copy; the reader takes the record only when the
// number is even and unchanged across its copy, and otherwise keeps what it had for one more
// buffer. Neither side waits for the other.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename Record>
class ParameterMailbox {
  static_assert(std::is_trivially_copyable_v<Record>, "records cross threads by copy");
  static_assert(sizeof(Record) % sizeof(uint32_t) == 0, "records are made of 32-bit fields");

 public:
  // One writing thread at a time (the UI thread); never blocks.
  void Publish(const Record& record) {
    uint32_t words[kWords];
    std::memcpy(words, &record, sizeof(Record));
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
  }

  // The reading thread only (the audio thread); wait-free. True with `record` filled when a
  // record newer than the last one taken is complete; false leaves `record` as it was.
  bool Take(Record& record) {
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1u) != 0 || before == taken_) return false;
    uint32_t words[kWords];
    for (int i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return false;
    taken_ = before;
    std::memcpy(&record, words, sizeof(Record));
    return true;
  }

  // Makes the last published record count as new again (the reader's state was rebuilt).
  // Reading thread only, or while no reader runs.
  void MarkUnread() { taken_ = 0; }

 private:
  static constexpr int kWords = int(sizeof(Record) / sizeof(uint32_t));
  std::atomic<uint32_t> sequence_{0};
  std::atomic<uint32_t> words_[kWords] = {};
  uint32_t taken_ = 0;
};
