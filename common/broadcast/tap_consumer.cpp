/*
 * Pumps tapped audio to the subclass on a separate thread, up to 4096 frames at a time, until the
 * quit flag or a drain target ends the loop; either way End runs before the consumer is marked
 * finished.
 */
#include "common/broadcast/tap_consumer.h"

#include <chrono>

namespace broadcast {

namespace {
constexpr size_t kPieceFrames = 4096;
}

TapConsumer::TapConsumer(audio::AirTap& tap) : tap_(tap), reader_(tap) {}

TapConsumer::~TapConsumer() { StopAndJoin(); }

void TapConsumer::Start() {
  if (thread_.joinable()) return;
  quit_.store(false);
  drainTo_.store(kNoDrain);
  finished_ = false;
  // Skips what was written before the start: the consumer hears from now on.
  std::vector<float> skip(kPieceFrames * 2);
  while (reader_.Lag() > 0 && reader_.Read(skip.data(), kPieceFrames) > 0) {}
  thread_ = std::thread([this] { Loop(); });
}

void TapConsumer::Loop() {
  Begin();
  std::vector<float> buffer(kPieceFrames * 2);
  while (!quit_.load(std::memory_order_relaxed)) {
    const size_t got = reader_.Read(buffer.data(), kPieceFrames);
    // Position is already past the piece: at 10000 after a read of 4096, the piece began at 5904.
    if (got > 0) Consume(buffer.data(), got, reader_.Position() - got);
    Idle();
    const uint64_t drainTo = drainTo_.load(std::memory_order_acquire);
    if (drainTo != kNoDrain && reader_.Position() >= drainTo) break;
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  End();
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the mutex so that Drain cannot miss the wake-up between its test and its wait.
  finished_ = true;
  done_.notify_all();
}

void TapConsumer::Drain(int timeoutMs) {
  if (!thread_.joinable()) return;
  // The target is fixed here, so audio written during the drain does not prolong it.
  drainTo_.store(tap_.Written(), std::memory_order_release);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
  }
  StopAndJoin();
}

void TapConsumer::Stop() { StopAndJoin(); }

void TapConsumer::StopAndJoin() {
  quit_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace broadcast
