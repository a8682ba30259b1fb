/*
 * Turns filter settings into second-order section coefficients, each set divided by its a0 so that
 * the running filter needs no division. The peaking design returns the default set, which passes
 * its input unchanged, for settings it cannot use. The band-pass and low-pass instead pull their
 * frequency into a workable range and pass through only when the sample rate is not positive.
 */
#include "common/audio/effects/biquad.h"

#include <algorithm>
#include <numbers>

namespace {

bool UsableFrequency(double sampleRate, double hz) {
  return sampleRate > 0.0 && hz > 0.0 && hz < sampleRate * 0.5;
}

BiquadCoefficients Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoefficients PeakingCoefficients(double sampleRate, double centreHz, double bandwidthOctaves,
                                       double gainDb) {
  // At 0 dB the exact pass-through set lets the equalizer's comparison with 1 and 0 mark the band
  // inactive. The negated test also catches a NaN bandwidth.
  if (!UsableFrequency(sampleRate, centreHz) || gainDb == 0.0 || !(bandwidthOctaves > 0.0)) return {};
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
  const double sinW0 = std::sin(w0);
  const double cosW0 = std::cos(w0);
  const double alpha = sinW0 * std::sinh(std::numbers::ln2 / 2.0 * bandwidthOctaves * w0 / sinW0);
  if (!std::isfinite(alpha)) return {};  // a very wide band right under the Nyquist frequency
  return Normalised(1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW0,
                    1.0 - alpha / a);
}

BiquadCoefficients BandPassCoefficients(double sampleRate, double centreHz, double bandwidthHz) {
  if (sampleRate <= 0.0) return {};
  // The upper limit keeps w0 at or below 0.9 pi, so its sine and alpha stay positive: at 11025 Hz
  // a centre of 8000 Hz becomes 4961.25 Hz.
  centreHz = std::clamp(centreHz, 1.0, sampleRate * 0.45);
  const double q = centreHz / std::max(bandwidthHz, 1.0);
  const double w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
  const double alpha = std::sin(w0) / (2.0 * q);
  return Normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha);
}

BiquadCoefficients LowPassCoefficients(double sampleRate, double cutoffHz) {
  if (sampleRate <= 0.0) return {};
  cutoffHz = std::clamp(cutoffHz, 1.0, sampleRate * 0.45);
  const double w0 = 2.0 * std::numbers::pi * cutoffHz / sampleRate;
  const double cosW0 = std::cos(w0);
  const double alpha = std::sin(w0) * std::numbers::sqrt2 / 2.0;  // 1 / (2 Q) with Q = 1/sqrt 2
  return Normalised((1.0 - cosW0) / 2.0, 1.0 - cosW0, (1.0 - cosW0) / 2.0, 1.0 + alpha, -2.0 * cosW0,
                    1.0 - alpha);
}
