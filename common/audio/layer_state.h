#pragma once
// Internal to the audio layer: the global settings that the mixing thread reads.
#include <atomic>

namespace audio::layer {

inline std::atomic<int> globalVolume{100};            // 0..100
inline std::atomic<bool> logarithmicCurve{false};
inline std::atomic<int> bufferLengthMs{500};

}  // namespace audio::layer
