#pragma once
// The tap of the air: a copy of the main output's final mix (after global volume, clipped, exactly
// what leaves the device) for consumers on their own threads (streams to a server, the air-check
// recorder).
//
// One ring serves every consumer. The mixing thread writes into it and never waits: it overwrites
// the oldest audio. Each consumer keeps its own read position; one that falls more than the ring
// behind loses its oldest audio and counts the frames it lost. The ring is fixed when the tap is
// made, so memory never grows, however slow a consumer is.
//
// The tap keeps two channels: a multichannel device gives its first (front) pair.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

class AirTap {
 public:
  // About 11.9 s at 44 100 Hz (4 MB): a consumer may be held up that long without a loss.
  static constexpr size_t kDefaultCapacityFrames = size_t{1} << 19;
  explicit AirTap(size_t capacityFrames = kDefaultCapacityFrames);
  AirTap(const AirTap&) = delete;
  AirTap& operator=(const AirTap&) = delete;

  // Mixing thread only: appends `frames` frames of `channels` interleaved samples. Never blocks
  // or allocates.
  void Write(const float* block, int frames, int channels);

  // Any thread.
  uint64_t Written() const { return written_.load(std::memory_order_acquire); }
  size_t Capacity() const { return capacity_; }
  // The rate of the device that feeds the tap (Hz); set by the control thread when it attaches.
  int Rate() const { return rate_.load(std::memory_order_relaxed); }
  void SetRate(int rate) { rate_.store(rate, std::memory_order_relaxed); }

  // One consumer's view. A reader starts at the tap's current end (it hears from now on).
  // Read and Skip on the consumer's thread only; the counters from any thread.
  class Reader {
   public:
    explicit Reader(const AirTap& tap);
    // Copies up to `maxFrames` stereo frames (interleaved) into `out`; returns the frames copied.
    // Audio that was overwritten before it could be read is counted in Lost() and passed over.
    size_t Read(float* out, size_t maxFrames);
    // Tap frame index of the next frame Read returns.
    uint64_t Position() const { return position_.load(std::memory_order_acquire); }
    // Frames written and not yet read (may exceed the ring: those are lost at the next Read).
    uint64_t Lag() const { return tap_.Written() - Position(); }
    uint64_t Lost() const { return lost_.load(std::memory_order_relaxed); }

   private:
    const AirTap& tap_;
    std::atomic<uint64_t> position_{0};
    std::atomic<uint64_t> lost_{0};
  };

 private:
  const size_t capacity_;
  // One stereo frame per word, so that a frame is written and read whole; relaxed atomic accesses
  // compile to plain moves and keep a reader that races the writer defined.
  std::unique_ptr<std::atomic<uint64_t>[]> frames_;
  // `claimed_` moves before the writer touches the ring, `written_` after: a reader that saw any
  // value of a write sees its claim, so it knows which of the frames it copied may be torn.
  alignas(64) std::atomic<uint64_t> claimed_{0};
  alignas(64) std::atomic<uint64_t> written_{0};
  std::atomic<int> rate_{44100};
};

// The tap of the main output (made on first use, never freed).
AirTap& MainAirTap();

// Control thread: the device whose mix feeds MainAirTap() (-1: none). The choice holds for a
// device initialised later under that number too. Under offline rendering every number is the
// offline device.
void SetAirTapDevice(int device);

}  // namespace audio
