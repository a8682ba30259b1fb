#pragma once
// Helpers of the broadcast tests: decoding what was produced, and waiting for a consumer thread
// or a server (real threads and processes: the waits have a deadline, they never set the pace).
#include <QString>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"

namespace broadcasttest {

// Frames of a file as the suite's decoder reads it (-1 when it cannot be opened).
inline int64_t DecodedFrames(const QString& path, int* rate = nullptr) {
  audio::DeviceInit(audio::kOfflineDevice, 44100);  // decoding needs a device; an existing one is kept
  const audio::Stream stream = audio::StreamCreateFile(path, audio::kStreamDecodeOnly | audio::kStreamFloat);
  if (stream == audio::Stream::None) return -1;
  audio::StreamInfo info;
  audio::GetInfo(stream, &info);
  if (rate) *rate = info.sampleRate;
  std::vector<float> block(8192);
  int64_t floats = 0;
  int n;
  while ((n = audio::Read(stream, block.data(), static_cast<int>(block.size()))) > 0) floats += n;
  audio::StreamFree(stream);
  return info.channels > 0 ? floats / info.channels : -1;
}

// The limit only ends a wait that would never be met; a met condition returns at once.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace broadcasttest
