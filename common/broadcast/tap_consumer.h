#pragma once
// A consumer of the air tap on its own thread: it reads the tap as the audio comes and hands it to
// the subclass (an encoder feeding a server or a file). The mixing thread never waits for it; when
// it falls more than the tap's ring behind, it loses the oldest audio and counts it.
//
// Threads: the public functions are for the control (UI) thread; the subclass's hooks run on the
// consumer's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "common/audio/air_tap.h"

namespace broadcast {

class TapConsumer {
 public:
  explicit TapConsumer(audio::AirTap& tap);
  virtual ~TapConsumer();
  TapConsumer(const TapConsumer&) = delete;
  TapConsumer& operator=(const TapConsumer&) = delete;

  // Starts reading from the tap's current end.
  void Start();
  // Reads up to the tap's current end, lets the subclass finish (End), and stops; gives up after
  // `timeoutMs` (a consumer stuck in a system call).
  void Drain(int timeoutMs);
  // Stops at once (End still runs on the consumer's thread).
  void Stop();
  bool Running() const { return thread_.joinable(); }

  uint64_t Lost() const { return reader_.Lost(); }
  uint64_t Lag() const { return reader_.Lag(); }
  uint64_t Position() const { return reader_.Position(); }
  int Rate() const { return tap_.Rate(); }

 protected:
  // Consumer thread. Begin before the first read; Consume for each piece read (`firstFrame` is
  // the tap frame index of its first frame); Idle at every turn of the loop (at least every
  // 20 ms); End once at the end.
  virtual void Begin() {}
  virtual void Consume(const float* samples, size_t frames, uint64_t firstFrame) = 0;
  virtual void Idle() {}
  virtual void End() {}
  // True once Stop or Drain has asked the thread to end (a hook that waits should look at it).
  bool Stopping() const { return quit_.load(std::memory_order_relaxed); }

  const audio::AirTap& Tap() const { return tap_; }

  // Subclasses call this first in their destructor, so that their hooks are no longer running.
  void StopAndJoin();

 private:
  void Loop();

  audio::AirTap& tap_;
  audio::AirTap::Reader reader_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  static constexpr uint64_t kNoDrain = ~uint64_t{0};
  std::atomic<uint64_t> drainTo_{kNoDrain};
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
};

}  // namespace broadcast
