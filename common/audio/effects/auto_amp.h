#pragma once
// AutoAmp, the automatic amplifier of the decks: its state block and the DSP that runs it.
//
// The gain g drops at once in proportion to any overshoot of the target level, rises by
// rate x target / peak after each window of W sample values without overshoot, and drifts back
// toward 1 after passages quieter than the quiet level for longer than a window.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/audio/effects/effect_parameters.h"

// One per deck. The fields cross threads as single 32-bit atomics. g, n, q and P belong to the
// audio thread while the DSP runs; the UI thread changes them only through AutoAmpReset and
// AutoAmpSetGain, which the DSP applies at the start of its next buffer.
struct AutoAmpState {
  std::atomic<float> g{1.0f};    // current gain
  std::atomic<int32_t> W{0};     // window in sample values; 0 never completes
  std::atomic<int32_t> n{0};     // sample values since the window began
  std::atomic<int32_t> q{0};     // run of sample values below the quiet level
  std::atomic<float> P{0.0f};    // peak of the window so far, after the gain
  std::atomic<float> targetLevel{1.0f};
  std::atomic<float> quietLevel{0.05f};
  std::atomic<float> rate{0.05f};
  std::atomic<float> delaySeconds{0.5f};

  // The pending change of the UI thread: bit 0 a new gain, bit 1 also clear n, q and P.
  std::atomic<uint32_t> pending{0};
  std::atomic<float> pendingGain{1.0f};
};

// W for a stream of `bytesPerSecond` and a delay in seconds: their product, rounded (the window
// counts sample values, as the decks always have). Negative or absurd values give 0.
int32_t AutoAmpWindow(double bytesPerSecond, double delaySeconds);

// UI thread: g = 1, n = q = 0, P = 0 and the four parameters copied in (a field that is not a
// number takes its default, a target outside 0..1 becomes 1, the rate is held to 0.01..1).
void AutoAmpReset(AutoAmpState& state, const AutoAmpParameters& parameters);
// UI thread: sets g only (the gain kept across a reset).
void AutoAmpSetGain(AutoAmpState& state, float gain);
// UI thread: the gain now, counting a change not yet picked up by the DSP.
float AutoAmpGain(const AutoAmpState& state);

// Audio thread only: processes `count` sample values (all channels, in buffer order) in place.
// Never allocates, locks or blocks.
void AutoAmpProcess(AutoAmpState& state, float* samples, size_t count);
