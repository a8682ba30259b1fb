#include "common/audio/effects/equalizer.h"

#include "common/audio/effects/effect_math.h"

#include <cstdint>
#include <cstring>

namespace {
// Gains come from profiles and presets as any 32-bit number; beyond this a band is no longer an
// equalizer setting but an overload.
constexpr float kMostGainDb = 30.0f;
}  // namespace

void PeakingEqualizer::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  channels_ = channels > 0 ? channels : 0;
  states_.assign(size_t(kMaxBands) * size_t(channels_), BiquadState{});
  pipeline_.fill(0.0);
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

namespace {

// Left and right of a stereo frame in one register.
typedef double Pair __attribute__((vector_size(16)));

// Processors with AVX2 run two bands per register (RunPipeline); others one (ProcessStereoPairs),
// as two-band registers split into halves cost them more than they save.
const bool kTwoBandRegisters = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Two bands of a stereo stream in one register: left and right of band 2j, then of band 2j + 1.
typedef double Quad __attribute__((vector_size(32)));
constexpr size_t kQuads = size_t(PeakingEqualizer::kMaxBands) / 2;

struct Pipeline {
  Quad b0[kQuads], a1[kQuads], b2[kQuads], a2[kQuads];
  Quad z1[kQuads], z2[kQuads], out[kQuads];
};

// The pipeline's frames. Every lane does the operations of one band and channel in the order the
// filter defines (multiply, then add: the file is built without fused multiply-adds), so the result
// is the same to the bit whichever instruction set the processor offers; the wider registers only
// do more lanes at once. A flat band runs as the identity (b0 = 1, the rest 0, from a zero state),
// which gives its input back exactly and keeps the loop free of per-band choices.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void RunPipeline(Pipeline& p, float* samples,
                                                                                      size_t frames) {
  Quad b0[kQuads], a1[kQuads], b2[kQuads], a2[kQuads], z1[kQuads], z2[kQuads], out[kQuads];
  for (size_t j = 0; j < kQuads; ++j) {
    b0[j] = p.b0[j];
    a1[j] = p.a1[j];
    b2[j] = p.b2[j];
    a2[j] = p.a2[j];
    z1[j] = p.z1[j];
    z2[j] = p.z2[j];
    out[j] = p.out[j];
  }
  for (size_t i = 0; i < frames; ++i) {
    const Quad input = {samples[2 * i], samples[2 * i + 1], 0.0, 0.0};
    // Band k works on what band k - 1 gave the frame before (band 0 on the input).
    Quad x[kQuads];
    x[0] = __builtin_shufflevector(input, out[0], 0, 1, 4, 5);
    for (size_t j = 1; j < kQuads; ++j) x[j] = __builtin_shufflevector(out[j - 1], out[j], 2, 3, 4, 5);
    for (size_t j = 0; j < kQuads; ++j) {
      const Quad y = b0[j] * x[j] + z1[j];
      z1[j] = a1[j] * (x[j] - y) + z2[j];  // a peaking band's b1 equals its a1
      z2[j] = b2[j] * x[j] - a2[j] * y;
      out[j] = y;
    }
    samples[2 * i] = float(out[kQuads - 1][2]);
    samples[2 * i + 1] = float(out[kQuads - 1][3]);
  }
  for (size_t j = 0; j < kQuads; ++j) {
    p.z1[j] = z1[j];
    p.z2[j] = z2[j];
    p.out[j] = out[j];
  }
}

}  // namespace

void PeakingEqualizer::Process(float* samples, size_t frames) {
  if (channels_ == 0) return;
  for (BandSlot& slot : bands_) {
    PeakingBand parameters;
    if (slot.mailbox.Take(parameters)) Adopt(slot, parameters);
  }
  const size_t channels = size_t(channels_);
  if (channels == 2) {
    ProcessStereo(samples, frames);
    return;
  }
  // Other channel counts (mono streams): band after band within each frame.
  for (size_t ch = 0; ch < channels; ++ch) {
    float* sample = samples + ch;
    for (size_t i = 0; i < frames; ++i, sample += channels) {
      double x = *sample;
      for (size_t band = 0; band < size_t(kMaxBands); ++band)
        if (bands_[band].active) x = states_[band * channels + ch].Run(bands_[band].coefficients, x);
      *sample = float(x);
    }
    for (BiquadState& state : states_) state.FlushTiny();
  }
}

// The twelve bands as a pipeline: in each frame band k works on what band k - 1 produced in the
// frame before, so no band waits on another within a frame and the processor overlaps all twelve
// feedback loops (about three times faster than band after band). A flat band is a one-frame
// step of the pipeline. The pipeline delays a stereo stream by kMaxBands - 1 frames (0.25 ms at
// 44.1 kHz), the same for every setting, so moving a slider never shifts the sound in time.
void PeakingEqualizer::ProcessStereo(float* samples, size_t frames) {
  // Every band flat: the pipeline is only its delay line, so the block moves by that many frames
  // without running twelve stages per frame (an equalizer at 0 dB costs a copy, not a filter).
  bool anyActive = false;
  for (const BandSlot& slot : bands_) anyActive |= slot.active;
  constexpr size_t delay = size_t(kMaxBands) - 1;
  if (!anyActive && frames > size_t(kMaxBands)) {
    // What each stage holds after this block: the input of k frames before its last.
    std::array<double, 2 * kMaxBands> next;
    for (size_t k = 0; k < size_t(kMaxBands); ++k) {
      next[2 * k] = samples[2 * (frames - 1 - k)];
      next[2 * k + 1] = samples[2 * (frames - 1 - k) + 1];
    }
    std::memmove(samples + 2 * delay, samples, (frames - delay) * 2 * sizeof(float));
    // The first frames come out of the line as it was: stage `delay - 1 - j` held frame j's input.
    for (size_t j = 0; j < delay; ++j) {
      samples[2 * j] = float(pipeline_[2 * (delay - 1 - j)]);
      samples[2 * j + 1] = float(pipeline_[2 * (delay - 1 - j) + 1]);
    }
    pipeline_ = next;
    return;
  }
  if (!kTwoBandRegisters) {
    ProcessStereoPairs(samples, frames);
    return;
  }
  Pipeline p;
  for (size_t k = 0; k < size_t(kMaxBands); ++k) {
    const bool active = bands_[k].active;
    const BiquadCoefficients c = active ? bands_[k].coefficients : BiquadCoefficients{};
    const size_t j = k / 2, lane = 2 * (k % 2);
    for (size_t ch = 0; ch < 2; ++ch) {
      p.b0[j][lane + ch] = c.b0;
      p.a1[j][lane + ch] = c.a1;
      p.b2[j][lane + ch] = c.b2;
      p.a2[j][lane + ch] = c.a2;
      p.z1[j][lane + ch] = active ? states_[2 * k + ch].z1 : 0.0;
      p.z2[j][lane + ch] = active ? states_[2 * k + ch].z2 : 0.0;
      p.out[j][lane + ch] = pipeline_[2 * k + ch];
    }
  }
  RunPipeline(p, samples, frames);
  for (size_t k = 0; k < size_t(kMaxBands); ++k) {
    const size_t j = k / 2, lane = 2 * (k % 2);
    for (size_t ch = 0; ch < 2; ++ch) {
      // A flat band's state is not used (it starts from rest when it filters again).
      if (bands_[k].active) {
        BiquadState& state = states_[2 * k + ch];
        state = {p.z1[j][lane + ch], p.z2[j][lane + ch]};
        state.FlushTiny();
      }
      pipeline_[2 * k + ch] = p.out[j][lane + ch];
    }
  }
}

// One band per register, band after band from the last within each frame (the same arithmetic as
// RunPipeline, lane for lane).
void PeakingEqualizer::ProcessStereoPairs(float* samples, size_t frames) {
  Pair b0[kMaxBands], a1[kMaxBands], b2[kMaxBands], a2[kMaxBands];
  Pair z1[kMaxBands], z2[kMaxBands], out[kMaxBands];
  bool active[kMaxBands];
  for (size_t k = 0; k < size_t(kMaxBands); ++k) {
    const BiquadCoefficients& c = bands_[k].coefficients;
    active[k] = bands_[k].active;
    b0[k] = Pair{c.b0, c.b0};
    a1[k] = Pair{c.a1, c.a1};  // a peaking band's b1 equals its a1
    b2[k] = Pair{c.b2, c.b2};
    a2[k] = Pair{c.a2, c.a2};
    z1[k] = Pair{states_[2 * k].z1, states_[2 * k + 1].z1};
    z2[k] = Pair{states_[2 * k].z2, states_[2 * k + 1].z2};
    out[k] = Pair{pipeline_[2 * k], pipeline_[2 * k + 1]};
  }
  constexpr size_t last = size_t(kMaxBands) - 1;
  for (size_t i = 0; i < frames; ++i) {
    const Pair input = {samples[2 * i], samples[2 * i + 1]};
    for (size_t k = last + 1; k-- > 0;) {
      const Pair x = k > 0 ? out[k - 1] : input;
      if (!active[k]) {
        out[k] = x;
        continue;
      }
      const Pair y = b0[k] * x + z1[k];
      z1[k] = a1[k] * (x - y) + z2[k];
      z2[k] = b2[k] * x - a2[k] * y;
      out[k] = y;
    }
    samples[2 * i] = float(out[last][0]);
    samples[2 * i + 1] = float(out[last][1]);
  }
  for (size_t k = 0; k < size_t(kMaxBands); ++k) {
    states_[2 * k] = {z1[k][0], z2[k][0]};
    states_[2 * k + 1] = {z1[k][1], z2[k][1]};
    states_[2 * k].FlushTiny();
    states_[2 * k + 1].FlushTiny();
    pipeline_[2 * k] = out[k][0];
    pipeline_[2 * k + 1] = out[k][1];
  }
}
