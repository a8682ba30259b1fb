#pragma once
// Internal to the audio layer: a single-producer / single-consumer ring of trivially copyable
// items. Writes and reads never block or allocate; the capacity is fixed when it is made.
// One thread writes, one thread reads; either may ask how much is there.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace audio {

template <typename T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit SpscRing(size_t capacity = 0) { Reserve(capacity); }
  // Not thread-safe: only before both sides start.
  void Reserve(size_t capacity) {
    items_.assign(capacity, T{});
    written_.store(0);
    read_.store(0);
  }
  size_t Capacity() const { return items_.size(); }

  // Producer side.
  size_t FreeSpace() const { return Capacity() - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire)); }
  // Writes up to `count` items; returns how many fitted.
  size_t Write(const T* data, size_t count) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    count = std::min<size_t>(count, Capacity() - (written - read));
    ToRing(written, data, count);
    written_.store(written + count, std::memory_order_release);
    return count;
  }
  uint64_t TotalWritten() const { return written_.load(std::memory_order_acquire); }

  // Consumer side.
  size_t Available() const { return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed); }
  size_t Read(T* data, size_t count) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    count = std::min<size_t>(count, written - read);
    FromRing(read, data, count);
    read_.store(read + count, std::memory_order_release);
    return count;
  }
  // Looks at the item `offset` places after the read position (offset < Available()).
  T Peek(size_t offset = 0) const {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    return items_[(read + offset) % Capacity()];
  }
  // Drops up to `count` items.
  size_t Skip(size_t count) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    count = std::min<size_t>(count, written - read);
    read_.store(read + count, std::memory_order_release);
    return count;
  }
  uint64_t TotalRead() const { return read_.load(std::memory_order_acquire); }

 private:
  // Copies `count` items between the ring (from logical index `start`) and a flat buffer.
  void ToRing(uint64_t start, const T* from, size_t count) {
    if (count == 0) return;
    const size_t first = start % Capacity();
    const size_t head = std::min(count, Capacity() - first);
    std::memcpy(items_.data() + first, from, head * sizeof(T));
    std::memcpy(items_.data(), from + head, (count - head) * sizeof(T));
  }
  void FromRing(uint64_t start, T* to, size_t count) const {
    if (count == 0) return;
    const size_t first = start % Capacity();
    const size_t head = std::min(count, Capacity() - first);
    std::memcpy(to, items_.data() + first, head * sizeof(T));
    std::memcpy(to + head, items_.data(), (count - head) * sizeof(T));
  }

  std::vector<T> items_;
  alignas(64) std::atomic<uint64_t> written_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
};

}  // namespace audio
