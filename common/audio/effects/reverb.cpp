#include "common/audio/effects/reverb.h"

#include <algorithm>
#include <cmath>

#include "common/audio/effects/effect_math.h"

using effect_math::Bounded;
using effect_math::FlushTiny;

namespace {

// Delays in samples at 44.1 kHz: mutually prime lengths between 25 and 37 ms for the combs and
// short all-passes (the classic Schroeder-Moorer layout). Each further channel adds kSpread.
constexpr int kCombDelays[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassDelays[] = {556, 441, 341, 225};
constexpr int kSpread = 23;
constexpr float kAllPassFeedback = 0.5f;
// Input and output scaling of the comb bank, chosen so that a steady tone's reverb at 0 dB mix
// and a one-second reverb time comes out at about the level of the dry signal.
constexpr float kInputScale = 0.015f;
constexpr float kWetScale = 3.0f;

}  // namespace

void ReverbEffect::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  channels_.assign(channels > 0 && sampleRate_ > 0 ? size_t(channels) : 0, Channel{});
  const double scale = sampleRate_ / 44100.0;
  for (size_t ch = 0; ch < channels_.size(); ++ch) {
    for (int i = 0; i < kCombs; ++i) {
      const auto length = size_t(std::max(1.0, std::round((kCombDelays[i] + kSpread * double(ch)) * scale)));
      channels_[ch].combs[i].line.buffer.assign(length, 0.0f);
    }
    for (int i = 0; i < kAllPasses; ++i) {
      const auto length = size_t(std::max(1.0, std::round((kAllPassDelays[i] + kSpread * double(ch)) * scale)));
      channels_[ch].allPasses[i].buffer.assign(length, 0.0f);
    }
  }
  ReverbParameters pending;
  mailbox_.Take(pending);
  Adopt(parameters_);
}

void ReverbEffect::SetParameters(const ReverbParameters& parameters) {
  parameters_ = parameters;
  mailbox_.Publish(parameters);
}

void ReverbEffect::Adopt(const ReverbParameters& p) {
  inputGain_ = float(std::pow(10.0, Bounded(p.inputGainDb, -96.0f, 0.0f, 0.0f) / 20.0));
  // The bottom of the mix range is no reverb at all, not a faint one.
  const float mixDb = Bounded(p.reverbMixDb, -96.0f, 0.0f, -96.0f);
  wetGain_ = mixDb <= -96.0f ? 0.0f : float(std::pow(10.0, mixDb / 20.0));
  const double timeMs = Bounded(p.reverbTimeMs, 0.001f, 3000.0f, 1000.0f);
  const double ratio = Bounded(p.highFrequencyRatio, 0.001f, 0.999f, 0.001f);
  for (Channel& channel : channels_) {
    for (Comb& comb : channel.combs) {
      // Loop gain for a decay of 60 dB in the reverb time (lows) and in time x ratio (highs);
      // the one-pole low-pass in the loop goes from the first at DC to the second at Nyquist.
      const double delayMs = 1000.0 * double(comb.line.buffer.size()) / sampleRate_;
      const double low = std::pow(10.0, -3.0 * delayMs / timeMs);
      const double high = std::pow(10.0, -3.0 * delayMs / (timeMs * ratio));
      comb.feedback = float(std::min(low, 0.9999));
      comb.damping = low > 0.0 ? float((low - high) / (low + high)) : 0.0f;
    }
  }
}

void ReverbEffect::Process(float* samples, size_t frames) {
  ReverbParameters parameters;
  if (mailbox_.Take(parameters)) Adopt(parameters);
  const size_t channelCount = channels_.size();
  if (channelCount == 0) return;
  const float inputGain = inputGain_;
  const float wetGain = wetGain_ * kWetScale;
  for (size_t frame = 0; frame < frames; ++frame) {
    float* out = samples + frame * channelCount;
    float mono = 0.0f;
    for (size_t ch = 0; ch < channelCount; ++ch) mono += out[ch];
    const float input = mono * inputGain * kInputScale / float(channelCount);
    for (size_t ch = 0; ch < channelCount; ++ch) {
      Channel& channel = channels_[ch];
      float wet = 0.0f;
      for (Comb& comb : channel.combs) {
        Line& line = comb.line;
        const float delayed = line.buffer[line.index];
        // The loop filter of a comb: y = (1 - d) x + d y[-1], times the loop gain.
        comb.filtered = FlushTiny(delayed * (1.0f - comb.damping) + comb.filtered * comb.damping);
        line.buffer[line.index] = input + comb.filtered * comb.feedback;
        if (++line.index == line.buffer.size()) line.index = 0;
        wet += delayed;
      }
      for (Line& line : channel.allPasses) {
        const float delayed = line.buffer[line.index];
        line.buffer[line.index] = FlushTiny(wet + delayed * kAllPassFeedback);
        wet = delayed - wet;
        if (++line.index == line.buffer.size()) line.index = 0;
      }
      out[ch] = inputGain * out[ch] + wetGain * wet;
    }
  }
}
