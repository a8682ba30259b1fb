#pragma once
// The parameter records of the additional effects, stored byte for byte (little-endian) in the
// profile and in the effect presets; every field is a 32-bit value, in the order given here.
#include <cstdint>

struct ReverbParameters {
  float inputGainDb = 0.0f;          // -96..0
  float reverbMixDb = 0.0f;          // -96..0; -96 is no reverb at all
  float reverbTimeMs = 1000.0f;      // 0.001..3000
  float highFrequencyRatio = 0.001f; // 0.001..0.999, reverb time of the highs / reverb time
};

struct EchoParameters {
  float wetDryMixPercent = 0.0f;   // 0 (dry only) .. 100 (echo only)
  float feedbackPercent = 0.0f;    // 0..100
  float leftDelayMs = 333.0f;      // 1..2000
  float rightDelayMs = 333.0f;     // 1..2000
  int32_t swapDelays = 0;          // 0 off, -1 on: each echo moves to the other side
};

struct DistortionParameters {
  float gainDb = 0.0f;                 // -60..0, output level
  float edgePercent = 50.0f;           // 0..100, amount of clipping
  float postEqCentreHz = 4000.0f;      // 100..8000
  float postEqBandwidthHz = 4000.0f;   // 100..8000
  float preLowpassCutoffHz = 4000.0f;  // 100..8000
};

struct AutoAmpParameters {
  float targetLevel = 1.0f;   // 0..1
  float quietLevel = 0.05f;   // 0..1
  float rate = 0.05f;         // 0.01..1
  float delaySeconds = 0.5f;  // 0.1..10
};

struct Echo2Parameters {
  float dryMix = 1.0f;        // -2..2
  float wetMix = 0.0f;        // -2..2
  float feedback = 0.0f;      // -1..1
  float delaySeconds = 0.5f;  // 0.02..6
};

static_assert(sizeof(ReverbParameters) == 16);
static_assert(sizeof(EchoParameters) == 20);
static_assert(sizeof(DistortionParameters) == 20);
static_assert(sizeof(AutoAmpParameters) == 16);
static_assert(sizeof(Echo2Parameters) == 16);
