// Windowed-sinc resampling. The kernel is a Blackman-windowed sinc whose cutoff follows the ratio
// when the stream is played faster than the device rate (so it does not alias) and stays at the
// Nyquist frequency otherwise; weights are normalised so that a constant passes at unity gain.
#include "common/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace audio {
namespace {

constexpr int kTableSteps = 512;  // kernel samples per input frame

}  // namespace

void Resampler::Prepare(int channels, int maxAppend) {
  channels_ = channels;
  capacity_ = maxAppend + 4 * kHalfTaps + 16;
  buffer_.assign(static_cast<size_t>(capacity_) * channels_, 0.0f);
  kernel_.assign(static_cast<size_t>(kHalfTaps) * kTableSteps + 2, 0.0f);
  weights_.assign(2 * kHalfTaps, 0.0f);
  BuildKernel(1.0);
  Reset(0);
}

void Resampler::Reset(int64_t sourceFrame) {
  // kHalfTaps frames of silence in front, so that the first frame has a history.
  std::fill(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kHalfTaps) * channels_, 0.0f);
  frames_ = kHalfTaps;
  position_ = kHalfTaps;
  base_ = sourceFrame;
  ended_ = false;
}

void Resampler::BuildKernel(double cutoff) {
  cutoff_ = cutoff;
  for (size_t i = 0; i < kernel_.size(); ++i) {
    const double x = static_cast<double>(i) / kTableSteps;
    if (x >= kHalfTaps) {
      kernel_[i] = 0.0f;
      continue;
    }
    const double u = x / kHalfTaps;
    const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
    const double arg = std::numbers::pi * cutoff * x;
    const double sinc = x == 0 ? 1.0 : std::sin(arg) / arg;
    kernel_[i] = static_cast<float>(cutoff * sinc * window);
  }
}

void Resampler::Compact() {
  // Keep kHalfTaps frames of history before the output time.
  const int drop = static_cast<int>(position_) - kHalfTaps;
  if (drop <= 0) return;
  const int keep = frames_ - drop;
  if (keep > 0)
    std::memmove(buffer_.data(), buffer_.data() + static_cast<size_t>(drop) * channels_,
                 static_cast<size_t>(keep) * channels_ * sizeof(float));
  frames_ = std::max(keep, 0);
  position_ -= drop;
  base_ += drop;
}

void Resampler::Append(const float* frames, int count) {
  Compact();
  count = std::min(count, capacity_ - frames_);
  std::memcpy(buffer_.data() + static_cast<size_t>(frames_) * channels_, frames,
              static_cast<size_t>(count) * channels_ * sizeof(float));
  frames_ += count;
}

void Resampler::AppendEnd() {
  if (ended_) return;
  Compact();
  const int count = std::min(kHalfTaps, capacity_ - frames_);
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(frames_) * channels_,
            buffer_.begin() + static_cast<std::ptrdiff_t>(frames_ + count) * channels_, 0.0f);
  frames_ += count;
  ended_ = true;
}

int Resampler::Produce(float* out, int maxFrames, double ratio) {
  int made = 0;
  // An output frame at buffer index i needs the input up to i + kHalfTaps.
  const int limit = frames_ - kHalfTaps;
  if (ratio == 1.0 && position_ == std::floor(position_)) {
    // Same rate: the samples pass through untouched.
    const int start = static_cast<int>(position_);
    const int count = std::clamp(limit - start, 0, maxFrames);
    std::memcpy(out, buffer_.data() + static_cast<size_t>(start) * channels_,
                static_cast<size_t>(count) * channels_ * sizeof(float));
    position_ += count;
    return count;
  }
  const double cutoff = ratio > 1.0 ? 1.0 / ratio : 1.0;
  if (std::fabs(cutoff - cutoff_) > 0.002) BuildKernel(cutoff);
  while (made < maxFrames) {
    const int index = static_cast<int>(position_);
    if (index >= limit) break;
    const double fraction = position_ - index;
    float sum = 0.0f;
    for (int k = -kHalfTaps + 1, w = 0; k <= kHalfTaps; ++k, ++w) {
      const double x = std::fabs(k - fraction) * kTableSteps;
      const int i = static_cast<int>(x);
      const float t = static_cast<float>(x - i);
      const float weight = kernel_[i] + (kernel_[i + 1] - kernel_[i]) * t;
      weights_[w] = weight;
      sum += weight;
    }
    const float norm = sum != 0.0f ? 1.0f / sum : 0.0f;
    const float* in = buffer_.data() + static_cast<size_t>(index - kHalfTaps + 1) * channels_;
    for (int c = 0; c < channels_; ++c) {
      float acc = 0.0f;
      for (int w = 0; w < 2 * kHalfTaps; ++w) acc += in[w * channels_ + c] * weights_[w];
      out[made * channels_ + c] = acc * norm;
    }
    ++made;
    position_ += ratio;
  }
  return made;
}

}  // namespace audio
