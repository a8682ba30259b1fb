#pragma once
// Room reverb: a bank of eight damped feedback combs and four series all-pass diffusers per
// channel (the channels differ slightly in their delays, for width). The comb feedback follows
// the reverb time (RT60); the damping makes the highs die out in reverb time x the
// high-frequency ratio.
#include <vector>

#include "common/audio/effects/audio_effect.h"
#include "common/audio/effects/effect_parameters.h"
#include "common/audio/effects/parameter_mailbox.h"

class ReverbEffect : public AudioEffect {
 public:
  void Prepare(int sampleRate, int channels) override;  // UI thread, not while processing
  void Process(float* samples, size_t frames) override;  // audio thread only

  // UI thread; heard from the next buffer.
  void SetParameters(const ReverbParameters& parameters);
  const ReverbParameters& Parameters() const { return parameters_; }

 private:
  static constexpr int kCombs = 8;
  static constexpr int kAllPasses = 4;
  struct Line {
    std::vector<float> buffer;
    size_t index = 0;
  };
  struct Comb {
    Line line;
    float feedback = 0.0f;
    float damping = 0.0f;  // one-pole low-pass coefficient in the loop
    float filtered = 0.0f;
  };
  struct Channel {
    Comb combs[kCombs];
    Line allPasses[kAllPasses];
  };
  void Adopt(const ReverbParameters& parameters);

  ParameterMailbox<ReverbParameters> mailbox_;
  ReverbParameters parameters_;  // UI thread's copy
  std::vector<Channel> channels_;
  int sampleRate_ = 0;
  float inputGain_ = 1.0f;
  float wetGain_ = 0.0f;
};
