#include "common/audio/effects/auto_amp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/audio/effects/effect_math.h"

namespace {
constexpr uint32_t kPendingGain = 1u;
constexpr uint32_t kPendingClear = 2u;
}  // namespace

int32_t AutoAmpWindow(double bytesPerSecond, double delaySeconds) {
  const double window = std::round(bytesPerSecond * delaySeconds);
  if (!(window > 0.0)) return 0;
  if (window >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(window);
}

void AutoAmpReset(AutoAmpState& state, const AutoAmpParameters& parameters) {
  // The record comes from profile and preset bytes. A field that is not a finite number takes its
  // default; a target above 1 becomes 1 (it would let the output pass full scale) and one below 0
  // the default (the deck would fall silent); the rate is held to 0.01..1 (a negative one pumps
  // the gain down to silence at every window).
  const AutoAmpParameters defaults;
  const auto finite = [](float value, float fallback) { return std::isfinite(value) ? value : fallback; };
  const float target = parameters.targetLevel;
  state.targetLevel.store(std::isfinite(target) && target >= 0.0f ? std::min(target, 1.0f) : defaults.targetLevel,
                          std::memory_order_relaxed);
  state.quietLevel.store(finite(parameters.quietLevel, defaults.quietLevel), std::memory_order_relaxed);
  state.rate.store(effect_math::Bounded(parameters.rate, 0.01f, 1.0f, defaults.rate), std::memory_order_relaxed);
  state.delaySeconds.store(finite(parameters.delaySeconds, defaults.delaySeconds), std::memory_order_relaxed);
  state.pendingGain.store(1.0f, std::memory_order_relaxed);
  state.pending.fetch_or(kPendingGain | kPendingClear, std::memory_order_release);
}

void AutoAmpSetGain(AutoAmpState& state, float gain) {
  state.pendingGain.store(gain, std::memory_order_relaxed);
  state.pending.fetch_or(kPendingGain, std::memory_order_release);
}

float AutoAmpGain(const AutoAmpState& state) {
  if (state.pending.load(std::memory_order_acquire) & kPendingGain)
    return state.pendingGain.load(std::memory_order_relaxed);
  return state.g.load(std::memory_order_relaxed);
}

void AutoAmpProcess(AutoAmpState& state, float* samples, size_t count) {
  constexpr auto relaxed = std::memory_order_relaxed;
  const uint32_t pending = state.pending.exchange(0, std::memory_order_acquire);
  if (pending & kPendingClear) {
    state.n.store(0, relaxed);
    state.q.store(0, relaxed);
    state.P.store(0.0f, relaxed);
  }
  if (pending & kPendingGain) state.g.store(state.pendingGain.load(relaxed), relaxed);

  const double target = state.targetLevel.load(relaxed);
  const double quiet = state.quietLevel.load(relaxed);
  const double rate = state.rate.load(relaxed);
  const int32_t window = state.W.load(relaxed);
  double g = state.g.load(relaxed);
  float peak = state.P.load(relaxed);
  int32_t n = state.n.load(relaxed);
  int32_t q = state.q.load(relaxed);

  // One sample value, as the gain rule defines it.
  const auto step = [&](size_t i) {
    const float x = samples[i];
    if (!(g >= 0.0)) g = 0.0;
    // The run counter saturates: hours of silence on a line input must not overflow it.
    if (std::fabs(x) >= quiet) q = 0;
    else if (q < std::numeric_limits<int32_t>::max()) ++q;
    double y = g * x;
    const float h = float(std::fabs(y));
    if (h >= target) {
      y = std::clamp(y, -1.0, 1.0);
      // A target of 0 makes every sample an overshoot; the gain then stays at 0.
      g = target > 0.0 ? g - rate * 2.0 * h / target : 0.0;
      peak = 0.0f;
      n = 0;
    } else {
      if (peak < h) peak = h;
      // A window of 0 never completes; n is then not counted at all, so it cannot overflow.
      if (window > 0 && ++n >= window) {
        if (window < q) g = g + rate * 10.0 * (1.0 - g);
        else if (peak != 0.0f) g = g + rate * target / peak;
        else g = 1.0;
        peak = 0.0f;
        n = 0;
      }
    }
    samples[i] = float(y);
  };

  // Between two changes of the gain (an overshoot or the end of a window) every value is only
  // g times x: a stretch that ends before the window does and holds no overshoot is done as such
  // (the same numbers, without the per-value choices); a stretch with an overshoot goes value by
  // value from its start.
  constexpr size_t kStretch = 256;
  size_t i = 0;
  while (i < count) {
    if (!(g >= 0.0)) g = 0.0;
    size_t length = std::min(kStretch, count - i);
    if (window > 0) length = std::min<size_t>(length, size_t(std::max<int64_t>(0, int64_t(window) - 1 - n)));
    // The stretch's peak is taken on the bits of the magnitudes (the larger magnitude has the
    // larger bits, and an integer maximum becomes vector code); a value that is not a number counts
    // as 0, as it never raises the peak value by value either.
    float y[kStretch];
    int32_t peakBits = 0;
    const double gain = g;
    const float* const x = samples + i;
    for (size_t k = 0; k < length; ++k) {
      const double value = gain * x[k];
      y[k] = float(value);
      const float h = float(std::fabs(value));
      int32_t bits;
      std::memcpy(&bits, &h, sizeof bits);
      peakBits = std::max(peakBits, bits > 0x7f800000 ? 0 : bits);
    }
    float stretchPeak;
    std::memcpy(&stretchPeak, &peakBits, sizeof stretchPeak);
    if (length == 0 || !(stretchPeak < target)) {
      // The value that completes the window, or a stretch with an overshoot (or not a number).
      const size_t end = i + std::max<size_t>(length, 1);
      for (; i < end; ++i) step(i);
      continue;
    }
    // The quiet run: the values after the last one at or above the quiet level, added to the run
    // before when there is none.
    size_t lastLoud = length;
    for (size_t k = length; k-- > 0;)
      if (std::fabs(samples[i + k]) >= quiet) {
        lastLoud = k;
        break;
      }
    const int64_t run = lastLoud == length ? int64_t(q) + int64_t(length) : int64_t(length - 1 - lastLoud);
    q = int32_t(std::min<int64_t>(run, std::numeric_limits<int32_t>::max()));
    if (peak < stretchPeak) peak = stretchPeak;
    if (window > 0) n += int32_t(length);
    std::copy(y, y + length, samples + i);
    i += length;
  }

  // Kept finite: an infinite gain times a zero sample would put NaN on the air.
  state.g.store(float(std::min(g, double(FLT_MAX))), relaxed);
  state.P.store(peak, relaxed);
  state.n.store(n, relaxed);
  state.q.store(q, relaxed);
}
