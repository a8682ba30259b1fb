#pragma once
// Internal to the audio layer: band-limited resampling of one stream to the device rate by a
// variable ratio (the stream's playback rate). Windowed-sinc interpolation, 32 taps; a ratio of
// exactly 1 passes samples through unchanged. All buffers are allocated by Prepare; Produce and
// Append run on the mixing thread without allocating.
#include <cstdint>
#include <vector>

namespace audio {

class Resampler {
 public:
  static constexpr int kHalfTaps = 16;

  // Allocates for `channels` and input appends of at most `maxAppend` frames.
  void Prepare(int channels, int maxAppend);
  // Forgets all input; the next appended frame is source frame `sourceFrame`.
  void Reset(int64_t sourceFrame);
  // Adds input frames (at most maxAppend) that continue the ones before.
  void Append(const float* frames, int count);
  // Adds the silence that lets the last input frames come out (the end of the stream).
  void AppendEnd();
  // Writes up to `maxFrames` output frames at `ratio` input frames per output frame; returns how
  // many could be made from the input there is.
  int Produce(float* out, int maxFrames, double ratio);
  // The source frame that the next output frame comes from.
  int64_t SourcePosition() const { return base_ + static_cast<int64_t>(position_) - kHalfTaps; }
  // True when every appended frame (and the end's silence) has been used.
  bool Drained() const { return ended_ && position_ >= frames_ - kHalfTaps; }
  bool Ended() const { return ended_; }

 private:
  void BuildKernel(double cutoff);
  void Compact();

  int channels_ = 2;
  int capacity_ = 0;              // frames
  std::vector<float> buffer_;     // channels_ × capacity_
  int frames_ = 0;                // frames in buffer_
  double position_ = kHalfTaps;   // output time, in frames of buffer_
  int64_t base_ = 0;              // source frame of buffer_[0] + kHalfTaps (see SourcePosition)
  bool ended_ = false;
  double cutoff_ = 0;             // of the kernel table now built
  std::vector<float> kernel_;     // h(x) for x in [0, kHalfTaps] at kTableSteps per frame
  std::vector<float> weights_;    // per-output scratch, 2 × kHalfTaps
};

}  // namespace audio
