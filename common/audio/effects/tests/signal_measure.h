#pragma once
// Measurements on rendered buffers for the effects' tests.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace signal_measure {

// Amplitude of the `hz` component of one channel of an interleaved buffer, over frames
// [first, first + count) (a whole number of periods keeps the leak small).
inline double ToneAmplitude(const std::vector<float>& samples, int channels, int channel, double hz,
                            int sampleRate, size_t first, size_t count) {
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[(first + i) * size_t(channels) + size_t(channel)];
    const double phase = 2.0 * std::numbers::pi * hz * double(i) / sampleRate;
    re += x * std::cos(phase);
    im -= x * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / double(count);
}

inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Root mean square of one channel over frames [first, first + count).
inline double Rms(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count) {
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[(first + i) * size_t(channels) + size_t(channel)];
    sum += x * x;
  }
  return std::sqrt(sum / double(count));
}

}  // namespace signal_measure
