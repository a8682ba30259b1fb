/*
 * Mixes delayed copies of the sound into interleaved samples, in place. Each effect takes new
 * settings at the start of a buffer, then for every frame reads the delayed sample, stores input
 * plus feedback in the ring and writes the mix. Prepare sizes the ring, so it has to run before
 * Process can have an effect.
 */
#include "common/audio/effects/echo.h"

#include <algorithm>
#include <cmath>

#include "common/audio/effects/effect_math.h"

using effect_math::Bounded;
using effect_math::FlushTiny;

namespace {

constexpr double kEchoLongestMs = 2000.0;
constexpr double kEcho2LongestSeconds = 6.0;

size_t DelayFrames(double seconds, int sampleRate, size_t capacity) {
  const double frames = std::round(seconds * sampleRate);
  // One frame is the least usable delay: a delay of 0 would read the slot about to be overwritten,
  // which holds the oldest sample. For scale, 333 ms at 44100 Hz is 14685.3, rounded to 14685
  // frames.
  if (!(frames >= 1.0)) return 1;  // also NaN
  return size_t(std::min(frames, double(capacity)));
}

}  // namespace

void DelayLines::Prepare(size_t channels, size_t longestDelay) {
  channels_ = channels;
  // The extra slot keeps the longest delay apart from the slot being written: 88200 frames of
  // delay need 88201 slots.
  length_ = channels > 0 ? longestDelay + 1 : 0;
  samples_.assign(length_ * channels_, 0.0f);
  cursor_ = 0;
}

void EchoEffect::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  const size_t count = channels > 0 && sampleRate_ > 0 ? size_t(channels) : 0;
  lines_.Prepare(count, size_t(std::ceil(kEchoLongestMs / 1000.0 * sampleRate_)));
  EchoParameters pending;
  // Emptied because parameters_ already holds the newest settings. Adopt comes after the ring is
  // sized, as it limits the delays to its capacity.
  mailbox_.Take(pending);
  Adopt(parameters_);
}

void EchoEffect::SetParameters(const EchoParameters& parameters) {
  parameters_ = parameters;
  mailbox_.Publish(parameters);
}

void EchoEffect::Adopt(const EchoParameters& p) {
  wet_ = Bounded(p.wetDryMixPercent, 0.0f, 100.0f, 0.0f) / 100.0f;
  feedback_ = Bounded(p.feedbackPercent, 0.0f, 100.0f, 0.0f) / 100.0f;
  const size_t capacity = std::max<size_t>(lines_.Capacity(), 1);
  delay_[0] = DelayFrames(Bounded(p.leftDelayMs, 1.0f, 2000.0f, 333.0f) / 1000.0, sampleRate_, capacity);
  delay_[1] = DelayFrames(Bounded(p.rightDelayMs, 1.0f, 2000.0f, 333.0f) / 1000.0, sampleRate_, capacity);
  swap_ = p.swapDelays != 0;
}

void EchoEffect::Process(float* samples, size_t frames) {
  EchoParameters parameters;
  if (mailbox_.Take(parameters)) Adopt(parameters);
  const size_t channels = lines_.Channels();
  if (channels == 0) return;
  const float dry = 1.0f - wet_;
  for (size_t frame = 0; frame < frames; ++frame) {
    float* out = samples + frame * channels;
    for (size_t ch = 0; ch < channels; ++ch) {
      const float delayed = lines_.Read(ch, delay_[ch & 1]);
      // Swapped: a channel's line is fed by its partner's repeat, so the echo alternates sides
      // (a last unpaired channel feeds itself).
      size_t source = ch;
      // With three channels, 0 and 1 feed each other, while 2 has no partner 3 and keeps its own
      // repeat.
      if (swap_) source = (ch ^ 1u) < channels ? ch ^ 1u : ch;
      const float feedback = source == ch ? delayed : lines_.Read(source, delay_[source & 1]);
      // Stored before out[ch] is overwritten, so the line receives the unmixed input. Delays of at
      // least one frame never read this slot, so the order of the channels does not matter.
      lines_.Write(ch, FlushTiny(out[ch] + feedback_ * feedback));
      out[ch] = dry * out[ch] + wet_ * delayed;
    }
    // All channels share one cursor, so it moves only once the whole frame is written.
    lines_.Advance();
  }
}

void Echo2Effect::Prepare(int sampleRate, int channels) {
  sampleRate_ = sampleRate > 0 ? sampleRate : 0;
  const size_t count = channels > 0 && sampleRate_ > 0 ? size_t(channels) : 0;
  lines_.Prepare(count, size_t(std::ceil(kEcho2LongestSeconds * sampleRate_)));
  Echo2Parameters pending;
  mailbox_.Take(pending);
  Adopt(parameters_);
}

void Echo2Effect::SetParameters(const Echo2Parameters& parameters) {
  parameters_ = parameters;
  mailbox_.Publish(parameters);
}

void Echo2Effect::Adopt(const Echo2Parameters& p) {
  // A negative factor inverts the signal. Dry and wet are independent here, so their sum may
  // exceed 1.
  dry_ = Bounded(p.dryMix, -2.0f, 2.0f, 1.0f);
  wet_ = Bounded(p.wetMix, -2.0f, 2.0f, 0.0f);
  // At exactly +-1 the repeats never die away but do not grow either.
  feedback_ = Bounded(p.feedback, -1.0f, 1.0f, 0.0f);
  const size_t capacity = std::max<size_t>(lines_.Capacity(), 1);
  delay_ = DelayFrames(Bounded(p.delaySeconds, 0.0f, float(kEcho2LongestSeconds), 0.5f), sampleRate_, capacity);
}

void Echo2Effect::Process(float* samples, size_t frames) {
  Echo2Parameters parameters;
  if (mailbox_.Take(parameters)) Adopt(parameters);
  const size_t channels = lines_.Channels();
  if (channels == 0) return;
  for (size_t frame = 0; frame < frames; ++frame) {
    float* out = samples + frame * channels;
    for (size_t ch = 0; ch < channels; ++ch) {
      const float delayed = lines_.Read(ch, delay_);
      // The line takes the input before the dry and wet factors, so these change the mix but not
      // how the repeats decay.
      lines_.Write(ch, FlushTiny(out[ch] + feedback_ * delayed));
      out[ch] = dry_ * out[ch] + wet_ * delayed;
    }
    lines_.Advance();
  }
}
