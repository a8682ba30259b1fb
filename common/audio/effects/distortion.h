#pragma once
// Distortion: a low-pass before the clipper (so the clipper's harmonics of the highs stay out),
// a soft clipper whose drive follows the edge, a band-pass after it that shapes the colour of
// the distortion, and the output gain.
#include <vector>

#include "common/audio/effects/audio_effect.h"
#include "common/audio/effects/biquad.h"
#include "common/audio/effects/effect_parameters.h"
#include "common/audio/effects/parameter_mailbox.h"

class DistortionEffect : public AudioEffect {
 public:
  void Prepare(int sampleRate, int channels) override;  // UI thread, not while processing
  void Process(float* samples, size_t frames) override;  // audio thread only

  void SetParameters(const DistortionParameters& parameters);  // UI thread; heard from the next buffer
  const DistortionParameters& Parameters() const { return parameters_; }

 private:
  struct Channel {
    BiquadState lowPass;
    BiquadState bandPass;
  };
  void Adopt(const DistortionParameters& parameters);

  ParameterMailbox<DistortionParameters> mailbox_;
  DistortionParameters parameters_;
  std::vector<Channel> channels_;
  int sampleRate_ = 0;
  BiquadCoefficients lowPass_;
  BiquadCoefficients bandPass_;
  double drive_ = 0.0;
  double driveNormal_ = 1.0;  // 1 / tanh(drive): full scale in gives full scale out
  double gain_ = 1.0;
};
