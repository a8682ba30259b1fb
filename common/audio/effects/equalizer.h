#pragma once
// The graphic equalizer of a deck: up to twelve peaking bands (RBJ biquads) in series.
#include <array>
#include <vector>

#include "common/audio/effects/audio_effect.h"
#include "common/audio/effects/biquad.h"
#include "common/audio/effects/parameter_mailbox.h"

struct PeakingBand {
  float centreHz = 0.0f;            // 0, or at or above half the sample rate: the band is flat
  float bandwidthOctaves = 2.5f;    // between the points of half the gain in dB
  float gainDb = 0.0f;              // limited to -30..+30
};

class PeakingEqualizer : public AudioEffect {
 public:
  static constexpr int kMaxBands = 12;

  void Prepare(int sampleRate, int channels) override;  // UI thread, not while processing
  void Process(float* samples, size_t frames) override;  // audio thread only

  // UI thread; any time, also while processing (the change is heard from the next buffer).
  // A band index outside 0..11 is ignored.
  void SetBand(int band, const PeakingBand& parameters);
  // UI thread: what SetBand last stored (a flat band for an index outside 0..11).
  PeakingBand Band(int band) const;

  // Frames by which the equalizer delays the stream it was prepared for: kMaxBands - 1 for
  // stereo (the bands run as a pipeline), 0 otherwise. The same for every band setting.
  int LatencyFrames() const { return channels_ == 2 ? kMaxBands - 1 : 0; }

 private:
  struct BandSlot {
    ParameterMailbox<PeakingBand> mailbox;
    PeakingBand parameters;            // UI thread's copy
    BiquadCoefficients coefficients;   // audio thread's
    bool active = false;               // audio thread's: a gain other than 0 at a usable centre
  };
  void Adopt(BandSlot& slot, const PeakingBand& parameters);
  void ProcessStereo(float* samples, size_t frames);
  void ProcessStereoPairs(float* samples, size_t frames);

  std::array<BandSlot, kMaxBands> bands_;
  std::vector<BiquadState> states_;  // [band * channels + channel]
  std::array<double, 2 * kMaxBands> pipeline_{};  // stereo: what each band gave last frame
  int sampleRate_ = 0;
  int channels_ = 0;
};
