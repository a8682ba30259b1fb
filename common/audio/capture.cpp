/*
 * Records from an input device into a ring buffer that another thread drains. StartRecording
 * builds a recorder, opens its stream and hands it over only once the stream has started; from
 * then on the PortAudio callback fills the ring, and the recorder's Read and Skip empty it. The
 * ring's state is two counters that only grow, each stored by one side alone, so their difference
 * is the fill level. Device numbers index the list InputDevices builds, which the name list
 * shares.
 */
#include "common/audio/capture.h"

#include <portaudio.h>

#include "common/audio/quiet_probe.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

namespace audio {

// ---- SampleRing ----

SampleRing::SampleRing(size_t capacity) : buffer_(std::max<size_t>(capacity, 1), 0.0f) {}

size_t SampleRing::Available() const {
  return size_t(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

// With capacity 8, written 6, read 3 and count 5, room is 5: two values go to slots 6 and 7, the
// other three to slots 0 to 2.
size_t SampleRing::Write(const float* samples, size_t count) {
  const uint64_t written = written_.load(std::memory_order_relaxed);
  // Acquire pairs with the release store in Read and Skip, so a slot counts as free only after the
  // consumer has finished with it.
  const size_t room = buffer_.size() - size_t(written - read_.load(std::memory_order_acquire));
  const size_t n = std::min(count, room);
  if (n < count) dropped_.fetch_add(count - n, std::memory_order_relaxed);
  const size_t start = size_t(written % buffer_.size());
  const size_t first = std::min(n, buffer_.size() - start);
  std::memcpy(buffer_.data() + start, samples, first * sizeof(float));
  std::memcpy(buffer_.data(), samples + first, (n - first) * sizeof(float));
  // Published after both copies; storing it earlier would let the consumer read slots not yet
  // filled.
  written_.store(written + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Read(float* samples, size_t count) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  const size_t n = std::min(count, size_t(written_.load(std::memory_order_acquire) - read));
  const size_t start = size_t(read % buffer_.size());
  const size_t first = std::min(n, buffer_.size() - start);
  std::memcpy(samples, buffer_.data() + start, first * sizeof(float));
  std::memcpy(samples + first, buffer_.data(), (n - first) * sizeof(float));
  // Released only after the copies, since the producer may overwrite these slots as soon as it
  // sees the new count.
  read_.store(read + n, std::memory_order_release);
  return n;
}

size_t SampleRing::Skip(size_t count) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  const size_t n = std::min(count, size_t(written_.load(std::memory_order_acquire) - read));
  read_.store(read + n, std::memory_order_release);
  return n;
}

// ---- PortAudio recording ----

namespace {

// PortAudio is reference-counted: each user initialises and terminates it once.
class PortAudioUse {
 public:
  PortAudioUse() : ok_(InitialisePortAudioQuietly() == paNoError) {}
  ~PortAudioUse() {
    // Pa_Terminate may only balance an initialisation that succeeded.
    if (ok_) Pa_Terminate();
  }
  // A copy would terminate PortAudio a second time for one initialisation.
  PortAudioUse(const PortAudioUse&) = delete;
  PortAudioUse& operator=(const PortAudioUse&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

std::vector<PaDeviceIndex> InputDevices() {
  std::vector<PaDeviceIndex> devices;
  const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
  // Slot 0 is filled even when there is no default input (paNoDevice), so the numbers of the other
  // devices never shift. The default device appears again under its own number.
  devices.push_back(defaultInput);
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && info->maxInputChannels > 0) devices.push_back(i);
  }
  return devices;
}

// About two seconds of stereo at 44.1 kHz: the line input reads far more often than that.
constexpr double kRingSeconds = 2.0;
// Frames converted per step when a mono input is doubled to stereo.
constexpr int kWidenFrames = 256;

class PortAudioRecorder : public Recorder {
 public:
  // The frame count is truncated before it is multiplied by the channels, so the capacity is whole
  // frames: 44100 Hz stereo gives 88200 frames, 176400 values.
  PortAudioRecorder(int sampleRate, int channels)
      : sampleRate_(sampleRate), channels_(channels), ring_(size_t(kRingSeconds * sampleRate) * size_t(channels)) {}

  ~PortAudioRecorder() override {
    if (stream_) {
      // Stopping waits for the callback to finish. This body runs before the members are
      // destroyed, so the ring outlives the callback and Pa_Terminate comes last.
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
  }

  bool Open(int number) {
    if (!portAudio_.ok()) return Fail("PortAudio could not be initialised");
    const std::vector<PaDeviceIndex> devices = InputDevices();
    const PaDeviceIndex device = number >= 0 && size_t(number) < devices.size() ? devices[size_t(number)] : paNoDevice;
    if (device == paNoDevice) return Fail("no such recording device");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info || info->maxInputChannels < 1) return Fail("no recording device");
    // Never more channels than asked for: an eight-channel input opened for stereo records two.
    // The two counts differ only for a mono input with stereo wanted.
    inputChannels_ = std::min(info->maxInputChannels, channels_);
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = inputChannels_;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = info->defaultLowInputLatency;
    PaError error = Pa_OpenStream(&stream_, &input, nullptr, sampleRate_, paFramesPerBufferUnspecified,
                                  paNoFlag, &PortAudioRecorder::Callback, this);
    if (error != paNoError) {
      stream_ = nullptr;
      return Fail(Pa_GetErrorText(error));
    }
    error = Pa_StartStream(stream_);
    // stream_ stays set here, so the destructor closes the stream that opened but did not start.
    if (error != paNoError) return Fail(Pa_GetErrorText(error));
    return true;
  }

  int SampleRate() const override { return sampleRate_; }
  int Channels() const override { return channels_; }
  size_t Available() const override { return ring_.Available(); }
  size_t Read(float* samples, size_t count) override { return ring_.Read(samples, count); }
  size_t Skip(size_t count) override { return ring_.Skip(count); }

 private:
  bool Fail(const char* reason) {
    qWarning().noquote() << "Line input: recording not started:" << reason;
    return false;
  }

  // PortAudio's thread: copies into the ring; a mono input is doubled through a stack buffer.
  static int Callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioRecorder*>(user);
    const auto* samples = static_cast<const float*>(input);
    if (!samples) return paContinue;
    if (self->inputChannels_ == self->channels_) {
      self->ring_.Write(samples, size_t(frames) * size_t(self->channels_));
      return paContinue;
    }
    // Reached only with one input channel and two wanted. 600 frames pass through in steps of 256,
    // 256 and 88.
    float wide[kWidenFrames * 2];
    for (unsigned long done = 0; done < frames;) {
      const unsigned long n = std::min<unsigned long>(kWidenFrames, frames - done);
      for (unsigned long i = 0; i < n; ++i) wide[2 * i] = wide[2 * i + 1] = samples[done + i];
      self->ring_.Write(wide, size_t(n) * 2);
      done += n;
    }
    return paContinue;
  }

  PortAudioUse portAudio_;
  const int sampleRate_;
  const int channels_;
  int inputChannels_ = 0;
  SampleRing ring_;
  PaStream* stream_ = nullptr;
};

}  // namespace

QStringList RecordingDeviceNames() {
  PortAudioUse portAudio;
  QStringList names;
  if (!portAudio.ok()) return names;
  const std::vector<PaDeviceIndex> devices = InputDevices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const PaDeviceInfo* info = devices[i] == paNoDevice ? nullptr : Pa_GetDeviceInfo(devices[i]);
    // Entry 0 has a fixed name whether or not a default exists, and a device without info gets an
    // empty one, so a name's index remains the number StartRecording takes.
    if (i == 0) names << QStringLiteral("Default input");
    else names << (info ? QString::fromLocal8Bit(info->name) : QString());
  }
  return names;
}

std::unique_ptr<Recorder> StartRecording(int device, int sampleRate, int channels) {
  // The doubling in the callback writes exactly two channels, so larger counts are refused.
  if (sampleRate <= 0 || (channels != 1 && channels != 2)) return nullptr;
  // The stream keeps this object's address as its callback argument; on the heap it stays put when
  // the pointer is returned.
  auto recorder = std::make_unique<PortAudioRecorder>(sampleRate, channels);
  if (!recorder->Open(device)) return nullptr;
  return recorder;
}

}  // namespace audio
