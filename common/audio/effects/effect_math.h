#pragma once
// Small helpers shared by the effects' implementations.
#include <algorithm>
#include <cmath>

namespace effect_math {

// Parameter records come from profile and preset bytes, so any float may be NaN or infinite:
// those take the field's default, everything else is held to the field's range.
inline float Bounded(float value, float low, float high, float fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// A feedback path decaying in silence would reach denormal numbers, which cost the processor
// many times the normal work; they are cut to 0 well below audibility.
inline float FlushTiny(float value) { return std::fabs(value) < 1e-20f ? 0.0f : value; }

}  // namespace effect_math
