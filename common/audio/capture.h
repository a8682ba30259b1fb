#pragma once
// Recording from a sound card's input with PortAudio, for the line input.
//
// The PortAudio callback writes the recorded float samples into a single-producer /
// single-consumer ring; the line input's user-stream callback reads them on the mixing thread.
// Neither side locks, allocates or waits: a full ring drops the newest audio (counted), an empty
// one gives what there is.
//
// Recording devices: 0 is the system's default input, 1 upward the PortAudio devices that have
// input channels, in PortAudio's order.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// Recorded audio waiting to be played. Interleaved float samples at the rate and channel count
// the recorder was opened with.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual int SampleRate() const = 0;
  virtual int Channels() const = 0;
  // Any thread, non-blocking: float values waiting.
  virtual size_t Available() const = 0;
  // The consuming thread only (the mixing thread while the line input plays; the UI thread while
  // it does not): up to `count` values into `samples`; returns how many. Never blocks.
  virtual size_t Read(float* samples, size_t count) = 0;
  // The consuming thread only: drops up to `count` waiting values; returns how many.
  virtual size_t Skip(size_t count) = 0;
};

// Lock-free ring of floats for one producer thread and one consumer thread.
class SampleRing {
 public:
  explicit SampleRing(size_t capacity);  // allocates; capacity in float values
  size_t Capacity() const { return buffer_.size(); }
  size_t Available() const;
  // Producer thread: writes all of `count` values or, when they do not fit, as many as fit.
  size_t Write(const float* samples, size_t count);
  // Consumer thread.
  size_t Read(float* samples, size_t count);
  size_t Skip(size_t count);
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::vector<float> buffer_;
  std::atomic<uint64_t> written_{0};  // total values written (producer)
  std::atomic<uint64_t> read_{0};     // total values read (consumer)
  std::atomic<uint64_t> dropped_{0};
};

// Names of the recording devices by number (index 0 "Default input").
QStringList RecordingDeviceNames();

// Opens recording device `device` at `sampleRate` with `channels` (a mono input is doubled to
// both channels) and starts recording. nullptr when the device does not exist or refuses; the
// reason goes to the log once. UI thread.
std::unique_ptr<Recorder> StartRecording(int device, int sampleRate = 44100, int channels = 2);

}  // namespace audio
