#pragma once
// The interface every effect of the project offers to the deck that runs it.
#include <cstddef>

class AudioEffect {
 public:
  virtual ~AudioEffect() = default;

  // UI thread, while the effect is not processing: sizes its buffers and filter states for a
  // stream (this allocates) and clears them. Parameters set before are kept.
  virtual void Prepare(int sampleRate, int channels) = 0;

  // Audio thread only: processes `frames` frames of interleaved 32-bit float samples in place,
  // with the channel count given to Prepare. Never allocates, locks or blocks. Does nothing
  // before Prepare.
  virtual void Process(float* samples, size_t frames) = 0;
};
