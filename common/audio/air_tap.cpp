/*
 * Passes stereo audio from one writing thread to many readers through a ring of atomic words,
 * without locks. Positions are frame counts that keep growing, and a frame's slot is its count
 * modulo the capacity. Write announces its range in claimed_, stores the frames, then publishes
 * them in written_. Reader::Read copies first and checks claimed_ afterwards, discarding frames
 * that may have been overwritten during the copy.
 */
#include "common/audio/air_tap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace audio {

namespace {
// Copies the bits unchanged, left in the low half, so that UnpackFrame restores the exact floats.
uint64_t PackFrame(float left, float right) {
  uint32_t l, r;
  std::memcpy(&l, &left, sizeof l);
  std::memcpy(&r, &right, sizeof r);
  return static_cast<uint64_t>(l) | (static_cast<uint64_t>(r) << 32);
}
void UnpackFrame(uint64_t word, float* out) {
  const uint32_t l = static_cast<uint32_t>(word);
  const uint32_t r = static_cast<uint32_t>(word >> 32);
  std::memcpy(out, &l, sizeof l);
  std::memcpy(out + 1, &r, sizeof r);
}
}  // namespace

// At least one frame, since slots are found by a modulo with the capacity.
AirTap::AirTap(size_t capacityFrames)
    : capacity_(std::max<size_t>(capacityFrames, 1)), frames_(new std::atomic<uint64_t>[capacity_]) {
  for (size_t i = 0; i < capacity_; ++i) frames_[i].store(0, std::memory_order_relaxed);
}

void AirTap::Write(const float* block, int frames, int channels) {
  if (frames <= 0 || channels <= 0) return;
  const uint64_t start = written_.load(std::memory_order_relaxed);
  const uint64_t end = start + static_cast<uint64_t>(frames);
  claimed_.store(end, std::memory_order_relaxed);
  // Keeps the frame stores below from becoming visible ahead of the claim; it pairs with the
  // acquire fence in Read.
  std::atomic_thread_fence(std::memory_order_release);
  // A mono block is stored with its one channel on both sides.
  const int right = channels > 1 ? 1 : 0;
  // A block longer than the ring leaves only its last ring's worth.
  const size_t skip = static_cast<size_t>(frames) > capacity_ ? static_cast<size_t>(frames) - capacity_ : 0;
  const size_t total = static_cast<size_t>(frames) - skip;
  block += skip * static_cast<size_t>(channels);
  // With a ring of 8, start 5 and 20 frames, 12 are skipped and the rest begins at slot 17 % 8 =
  // 1: seven frames to the ring's end, then one at slot 0.
  const size_t first = (start + skip) % capacity_;
  // In two runs (to the ring's end, then from its start), so that the loop has no wrap test.
  const size_t head = std::min(total, capacity_ - first);
  for (size_t run = 0, done = 0; run < 2; ++run) {
    const size_t count = run == 0 ? head : total - head;
    std::atomic<uint64_t>* to = frames_.get() + (run == 0 ? first : 0);
    const float* from = block + done * static_cast<size_t>(channels);
    if (channels == 2 && std::endian::native == std::endian::little) {
      // A stereo frame is already the word's layout (left in the low half).
      for (size_t i = 0; i < count; ++i) {
        uint64_t word;
        std::memcpy(&word, from + 2 * i, sizeof word);
        to[i].store(word, std::memory_order_relaxed);
      }
    } else {
      for (size_t i = 0; i < count; ++i) {
        const float* frame = from + i * static_cast<size_t>(channels);
        to[i].store(PackFrame(frame[0], frame[right]), std::memory_order_relaxed);
      }
    }
    done += count;
  }
  // Skipped frames count too, so readers see them as lost. The release makes the stored frames
  // visible to a reader that loads this value with acquire.
  written_.store(end, std::memory_order_release);
}

AirTap::Reader::Reader(const AirTap& tap) : tap_(tap) { position_.store(tap.Written()); }

size_t AirTap::Reader::Read(float* out, size_t maxFrames) {
  uint64_t position = position_.load(std::memory_order_relaxed);
  const uint64_t written = tap_.written_.load(std::memory_order_acquire);
  // With a ring of 8, position 3 and 15 written, 4 frames are lost and reading resumes at 7, the
  // oldest frame still held.
  if (written - position > tap_.capacity_) {
    lost_.fetch_add(written - tap_.capacity_ - position, std::memory_order_relaxed);
    position = written - tap_.capacity_;
  }
  const size_t count = static_cast<size_t>(std::min<uint64_t>(maxFrames, written - position));
  size_t slot = position % tap_.capacity_;
  for (size_t i = 0; i < count; ++i) {
    UnpackFrame(tap_.frames_[slot].load(std::memory_order_relaxed), out + 2 * i);
    if (++slot == tap_.capacity_) slot = 0;
  }
  // Frames the writer may have begun to overwrite while they were copied are not trusted.
  std::atomic_thread_fence(std::memory_order_acquire);
  const uint64_t claimed = tap_.claimed_.load(std::memory_order_relaxed);
  size_t valid = count;
  size_t torn = 0;
  // Continuing that example with 8 frames copied from 7: if the claim has reached 17, frames below
  // 9 may be overwritten, so 2 are dropped from the front and 6 are returned.
  if (claimed > tap_.capacity_ && claimed - tap_.capacity_ > position) {
    torn = static_cast<size_t>(std::min<uint64_t>(count, claimed - tap_.capacity_ - position));
    valid = count - torn;
    if (torn) std::memmove(out, out + 2 * torn, valid * 2 * sizeof(float));
    lost_.fetch_add(torn, std::memory_order_relaxed);
  }
  // Moves past the torn frames as well. Read can therefore return fewer frames than asked, even 0,
  // while newer audio is waiting.
  position_.store(position + count, std::memory_order_release);
  return valid;
}

// The language makes this initialisation thread-safe, so any thread may make the first call.
AirTap& MainAirTap() {
  static AirTap tap;
  return tap;
}

}  // namespace audio
