// Devices: the mix of every stream attached to one, and the backends that pull it (PortAudio's
// callback, the "No sound" thread, or Render for the offline device).
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/audio/air_tap.h"
#include "common/audio/stream_core.h"

namespace audio {

int PortAudioCallback(const void*, void* output, unsigned long frames, const void* time, unsigned long,
                      void* user) {
  auto* device = static_cast<Device*>(user);
  const auto* info = static_cast<const PaStreamCallbackTimeInfo*>(time);
  if (info && info->outputBufferDacTime > info->currentTime)
    device->latencyFrames.store(static_cast<int64_t>((info->outputBufferDacTime - info->currentTime) * device->rate),
                                std::memory_order_relaxed);
  device->Mix(static_cast<float*>(output), static_cast<int>(frames));
  return paContinue;
}

namespace {
int PaCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
               PaStreamCallbackFlags flags, void* user) {
  return PortAudioCallback(input, output, frames, time, flags, user);
}
}  // namespace

Device::Device(int deviceNumber, Backend kind, int sampleRate, int channelCount)
    : number(deviceNumber), backend(kind), rate(sampleRate), channels(channelCount) {
  block_.assign(static_cast<size_t>(StreamCore::kMixBlock) * 8, 0.0f);
}

Device::~Device() { StopOutput(); }

bool Device::Attach(StreamCore* stream) {
  for (auto& slot : slots_) {
    StreamCore* expected = nullptr;
    if (slot.compare_exchange_strong(expected, stream, std::memory_order_seq_cst)) return true;
  }
  return false;
}

void Device::Detach(StreamCore* stream) {
  for (auto& slot : slots_) {
    StreamCore* expected = stream;
    if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst)) break;
  }
}

void Device::Barrier() {
  if (backend == Backend::Offline || !running.load()) return;
  const uint64_t cycle = cycle_.load(std::memory_order_seq_cst);
  if (!inCycle_.load(std::memory_order_seq_cst)) return;
  // One cycle is at most a device buffer; a device that stops calling back (unplugged) must not
  // hang the caller, so the wait gives up after a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (cycle_.load(std::memory_order_seq_cst) == cycle && inCycle_.load(std::memory_order_seq_cst) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void Device::Mix(float* out, int frames) {
  inCycle_.store(true, std::memory_order_seq_cst);
  const bool offline = backend == Backend::Offline;
  const int64_t latency = latencyFrames.load(std::memory_order_relaxed);
  int done = 0;
  while (done < frames) {
    const int count = std::min(frames - done, StreamCore::kMixBlock);
    float* block = block_.data();
    std::fill(block, block + static_cast<size_t>(count) * channels, 0.0f);
    const uint64_t position = framesMixed.load(std::memory_order_relaxed);
    for (auto& slot : slots_) {
      StreamCore* stream = slot.load(std::memory_order_seq_cst);
      if (!stream || stream->transport.load(std::memory_order_acquire) != Transport::Playing) continue;
      stream->MixInto(block, count, channels, rate, position, latency, offline);
      const uint64_t missed = stream->underruns.exchange(0, std::memory_order_relaxed);
      if (missed) underruns.fetch_add(missed, std::memory_order_relaxed);
    }
    // What leaves the device is full scale at most, on every backend alike (the offline device and
    // its WAV file clip as the sound card does), and a sample that is not a number is silence.
    const size_t values = static_cast<size_t>(count) * channels;
    for (size_t i = 0; i < values; ++i) {
      // Written on the bits (an all-ones exponent is infinite or not a number) so that the loop
      // compiles to vector instructions.
      const float x = block[i];
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      const float clipped = std::min(std::max(x, -1.0f), 1.0f);
      block[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : clipped;
    }
    if (AirTap* air = tap.load(std::memory_order_acquire)) air->Write(block, count, channels);
    if (out) std::memcpy(out + static_cast<size_t>(done) * channels, block, values * sizeof(float));
    framesMixed.store(position + static_cast<uint64_t>(count), std::memory_order_release);
    done += count;
  }
  cycle_.fetch_add(1, std::memory_order_seq_cst);
  inCycle_.store(false, std::memory_order_seq_cst);
}

bool Device::Start(void* portAudioDevice, double suggestedLatency) {
  quit_.store(false);
  if (backend == Backend::NoSound) {
    running.store(true);
    noSoundThread_ = std::thread([this] { NoSoundLoop(); });
    return true;
  }
  if (backend != Backend::PortAudio) return true;
  const PaDeviceIndex index = static_cast<PaDeviceIndex>(reinterpret_cast<intptr_t>(portAudioDevice));
  PaStreamParameters parameters{};
  parameters.device = index;
  parameters.channelCount = channels;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency = suggestedLatency;
  PaStream* stream = nullptr;
  if (Pa_OpenStream(&stream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paNoFlag,
                    &PaCallback, this) != paNoError)
    return false;
  running.store(true);
  if (Pa_StartStream(stream) != paNoError) {
    running.store(false);
    Pa_CloseStream(stream);
    return false;
  }
  paStream_ = stream;
  if (const PaStreamInfo* info = Pa_GetStreamInfo(stream))
    latencyFrames.store(static_cast<int64_t>(info->outputLatency * rate));
  return true;
}

void Device::StopOutput() {
  quit_.store(true);
  if (noSoundThread_.joinable()) noSoundThread_.join();
  if (paStream_) {
    Pa_StopStream(static_cast<PaStream*>(paStream_));
    Pa_CloseStream(static_cast<PaStream*>(paStream_));
    paStream_ = nullptr;
  }
  running.store(false);
}

void Device::NoSoundLoop() {
  // Consumes the mix in blocks of about 23 ms at the pace of the clock, so streams advance as if
  // heard; larger blocks would make positions coarser than the watcher's 50 ms, smaller ones
  // only cost wake-ups.
  const int blockFrames = std::max(1, rate * 1024 / 44100);
  std::vector<float> scratch(static_cast<size_t>(blockFrames) * channels);
  const auto start = std::chrono::steady_clock::now();
  uint64_t blocks = 0;
  while (!quit_.load(std::memory_order_relaxed)) {
    Mix(scratch.data(), blockFrames);
    ++blocks;
    const auto due = start + std::chrono::microseconds(static_cast<int64_t>(blocks) * blockFrames * 1000000 / rate);
    const auto now = std::chrono::steady_clock::now();
    if (due > now) std::this_thread::sleep_until(due);
    else if (now - due > std::chrono::seconds(1)) blocks = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() * rate / 1000000 / blockFrames);
  }
}

}  // namespace audio
