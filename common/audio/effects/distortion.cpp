#include "common/audio/effects/distortion.h"

#include <cmath>

#include "common/audio/effects/effect_math.h"

using effect_math::Bounded;

namespace {

// A soft clipper shaped like tanh (its [3/2] Pade form, which meets +-1 with zero slope at +-3):
// the same odd harmonics at a fifth of the cost of std::tanh.
inline double SoftClip(double x) {
  if (x >= 3.0) return 1.0;
  if (x <= -3.0) return -1.0;
  const double x2 = x * x;
  return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

// Drive of the clipper at an edge of 100 %: a sine at -20 dBFS is then clipped hard.
constexpr double kMostDrive = 40.0;
// Below this drive the clipper is a straight line to within float precision.
constexpr double kLeastDrive = 1e-3;
}  // namespace

void DistortionEffect::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  channels_.assign(channels > 0 && sampleRate_ > 0 ? size_t(channels) : 0, Channel{});
  DistortionParameters pending;
  mailbox_.Take(pending);
  Adopt(parameters_);
}

void DistortionEffect::SetParameters(const DistortionParameters& parameters) {
  parameters_ = parameters;
  mailbox_.Publish(parameters);
}

void DistortionEffect::Adopt(const DistortionParameters& p) {
  gain_ = std::pow(10.0, Bounded(p.gainDb, -60.0f, 0.0f, 0.0f) / 20.0);
  drive_ = Bounded(p.edgePercent, 0.0f, 100.0f, 50.0f) / 100.0 * kMostDrive;
  driveNormal_ = drive_ >= kLeastDrive ? 1.0 / SoftClip(drive_) : 1.0;
  lowPass_ = LowPassCoefficients(sampleRate_, Bounded(p.preLowpassCutoffHz, 100.0f, 8000.0f, 4000.0f));
  bandPass_ = BandPassCoefficients(sampleRate_, Bounded(p.postEqCentreHz, 100.0f, 8000.0f, 4000.0f),
                                   Bounded(p.postEqBandwidthHz, 100.0f, 8000.0f, 4000.0f));
}

void DistortionEffect::Process(float* samples, size_t frames) {
  DistortionParameters parameters;
  if (mailbox_.Take(parameters)) Adopt(parameters);
  const size_t channelCount = channels_.size();
  if (channelCount == 0) return;
  const BiquadCoefficients lowPass = lowPass_;
  const BiquadCoefficients bandPass = bandPass_;
  const double drive = drive_;
  const double normal = driveNormal_;
  const double gain = gain_;
  const bool linear = drive < kLeastDrive;
  for (size_t ch = 0; ch < channelCount; ++ch) {
    Channel& channel = channels_[ch];
    float* sample = samples + ch;
    for (size_t i = 0; i < frames; ++i, sample += channelCount) {
      double v = channel.lowPass.Run(lowPass, *sample);
      if (!linear) v = SoftClip(drive * v) * normal;
      *sample = float(gain * channel.bandPass.Run(bandPass, v));
    }
    channel.lowPass.FlushTiny();
    channel.bandPass.FlushTiny();
  }
}
