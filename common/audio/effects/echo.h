#pragma once
// The two echoes. EchoEffect: a delay per side (even channels take the left delay, odd ones the
// right), a wet/dry mix and feedback; with swapped delays each repeat crosses to the other side
// (ping-pong). Echo2Effect: one delay for every channel with separate dry, wet and feedback
// factors, any of which may be negative.
#include <vector>

#include "common/audio/effects/audio_effect.h"
#include "common/audio/effects/effect_parameters.h"
#include "common/audio/effects/parameter_mailbox.h"

// A ring of samples per channel, sized once for the longest delay.
class DelayLines {
 public:
  void Prepare(size_t channels, size_t longestDelay);  // allocates
  size_t Channels() const { return channels_; }
  size_t Capacity() const { return length_ > 0 ? length_ - 1 : 0; }  // the longest delay
  // The sample written `delay` frames ago (1 <= delay <= Capacity()).
  float Read(size_t channel, size_t delay) const {
    const size_t position = cursor_ >= delay ? cursor_ - delay : cursor_ + length_ - delay;
    return samples_[position * channels_ + channel];
  }
  void Write(size_t channel, float value) { samples_[cursor_ * channels_ + channel] = value; }
  void Advance() {
    if (++cursor_ == length_) cursor_ = 0;
  }

 private:
  std::vector<float> samples_;  // frame-major
  size_t channels_ = 0;
  size_t length_ = 0;
  size_t cursor_ = 0;
};

class EchoEffect : public AudioEffect {
 public:
  void Prepare(int sampleRate, int channels) override;  // UI thread, not while processing
  void Process(float* samples, size_t frames) override;  // audio thread only

  void SetParameters(const EchoParameters& parameters);  // UI thread; heard from the next buffer
  const EchoParameters& Parameters() const { return parameters_; }

 private:
  void Adopt(const EchoParameters& parameters);

  ParameterMailbox<EchoParameters> mailbox_;
  EchoParameters parameters_;
  DelayLines lines_;
  int sampleRate_ = 0;
  float wet_ = 0.0f;
  float feedback_ = 0.0f;
  size_t delay_[2] = {1, 1};  // frames: left, right
  bool swap_ = false;
};

class Echo2Effect : public AudioEffect {
 public:
  void Prepare(int sampleRate, int channels) override;  // UI thread, not while processing
  void Process(float* samples, size_t frames) override;  // audio thread only

  void SetParameters(const Echo2Parameters& parameters);  // UI thread; heard from the next buffer
  const Echo2Parameters& Parameters() const { return parameters_; }

 private:
  void Adopt(const Echo2Parameters& parameters);

  ParameterMailbox<Echo2Parameters> mailbox_;
  Echo2Parameters parameters_;
  DelayLines lines_;
  int sampleRate_ = 0;
  float dry_ = 1.0f;
  float wet_ = 0.0f;
  float feedback_ = 0.0f;
  size_t delay_ = 1;
};
