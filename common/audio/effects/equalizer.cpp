#include "common/audio/effects/equalizer.h"

#include "common/audio/effects/effect_math.h"

namespace {
// Gains come from profiles and presets as any 32-bit number; beyond this a band is no longer an
// equalizer setting but an overload.
constexpr float kMostGainDb = 30.0f;
}  // namespace

void PeakingEqualizer::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  channels_ = channels > 0 ? channels : 0;
  states_.assign(size_t(kMaxBands) * size_t(channels_), BiquadState{});
  for (BandSlot& slot : bands_) {
    PeakingBand pending;
    slot.mailbox.Take(pending);  // drained: the UI copy below is the newest anyway
    slot.active = false;
    Adopt(slot, slot.parameters);
  }
}

void PeakingEqualizer::SetBand(int band, const PeakingBand& parameters) {
  if (band < 0 || band >= kMaxBands) return;
  bands_[band].parameters = parameters;
  bands_[band].mailbox.Publish(parameters);
}

PeakingBand PeakingEqualizer::Band(int band) const {
  if (band < 0 || band >= kMaxBands) return {};
  return bands_[band].parameters;
}

void PeakingEqualizer::Adopt(BandSlot& slot, const PeakingBand& parameters) {
  const float gainDb = effect_math::Bounded(parameters.gainDb, -kMostGainDb, kMostGainDb, 0.0f);
  const float centreHz = std::isfinite(parameters.centreHz) ? parameters.centreHz : 0.0f;
  const float bandwidth = effect_math::Bounded(parameters.bandwidthOctaves, 0.01f, 10.0f, 2.5f);
  slot.coefficients = PeakingCoefficients(sampleRate_, centreHz, bandwidth, gainDb);
  const BiquadCoefficients& c = slot.coefficients;
  const bool flat = c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
  if (!flat && !slot.active) {
    // A band that was bypassed starts from rest, not from the state it had when it stopped.
    const size_t band = size_t(&slot - bands_.data());
    for (int ch = 0; ch < channels_; ++ch) states_[band * size_t(channels_) + size_t(ch)].Clear();
  }
  slot.active = !flat;
}

void PeakingEqualizer::Process(float* samples, size_t frames) {
  if (channels_ == 0) return;
  const size_t channels = size_t(channels_);
  for (size_t band = 0; band < size_t(kMaxBands); ++band) {
    BandSlot& slot = bands_[band];
    PeakingBand parameters;
    if (slot.mailbox.Take(parameters)) Adopt(slot, parameters);
    if (!slot.active) continue;
    const BiquadCoefficients c = slot.coefficients;
    for (size_t ch = 0; ch < channels; ++ch) {
      BiquadState state = states_[band * channels + ch];
      float* sample = samples + ch;
      for (size_t i = 0; i < frames; ++i, sample += channels) *sample = float(state.Run(c, *sample));
      state.FlushTiny();
      states_[band * channels + ch] = state;
    }
  }
}
