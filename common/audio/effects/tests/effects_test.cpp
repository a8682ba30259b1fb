/*
 * Renders short synthetic signals through the echo, reverb and distortion effects and checks the
 * result against values worked out from the parameters. A test normally sets parameters, calls
 * Prepare and then lets the effect overwrite an interleaved buffer block by block. Impulses expose
 * exact delays and feedback gains, while tones and tail windows are judged by level or partial,
 * with tolerances. Further tests demand an untouched signal at neutral settings, finite output
 * from non-finite parameters, and no effect before Prepare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "common/audio/effects/distortion.h"
#include "common/audio/effects/echo.h"
#include "common/audio/effects/reverb.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/testsupport/testsupport.h"

using signal_measure::Decibels;
using signal_measure::Rms;
using signal_measure::ToneAmplitude;

namespace {

constexpr int kRate = 44100;

// Stereo buffer of `seconds` with a single sample of `value` on each channel at frame 0.
std::vector<float> Impulse(double seconds, float left, float right) {
  // The frame count is truncated before doubling, so the buffer holds whole stereo frames.
  // `seconds` must give at least one frame, because frame 0 is written unconditionally.
  std::vector<float> samples(size_t(seconds * kRate) * 2, 0.0f);
  samples[0] = left;
  samples[1] = right;
  return samples;
}

// Runs an effect over a whole buffer in the block size of a deck.
void RunEffect(AudioEffect& effect, std::vector<float>& samples, int channels = 2) {
  const size_t frames = samples.size() / size_t(channels);
  // State has to survive between calls: a 100 ms repeat lands at frame 4410, in the fifth block.
  // The last block may be short; 22050 frames make 21 full blocks and one of 546.
  for (size_t frame = 0; frame < frames; frame += 1024)
    effect.Process(samples.data() + frame * size_t(channels), std::min<size_t>(1024, frames - frame));
}

float At(const std::vector<float>& samples, int channel, size_t frame) { return samples[frame * 2 + size_t(channel)]; }

TEST(Echo, RepeatsEachSideAfterItsDelayAndFeedsBack) {
  EchoEffect echo;
  // Half wet and half feedback: the left impulse returns at 0.5 x 1.0 = 0.5, then at 0.5 x 0.5 =
  // 0.25. Unequal delays show that the sides are timed separately.
  echo.SetParameters({50, 50, 100, 200, 0});
  echo.Prepare(kRate, 2);
  std::vector<float> samples = Impulse(0.5, 1.0f, 1.0f);
  RunEffect(echo, samples);
  EXPECT_FLOAT_EQ(At(samples, 0, 0), 0.5f);     // dry half
  EXPECT_FLOAT_EQ(At(samples, 0, 4410), 0.5f);  // 100 ms
  EXPECT_FLOAT_EQ(At(samples, 0, 8820), 0.25f); // fed back once
  EXPECT_FLOAT_EQ(At(samples, 1, 4410), 0.0f);
  EXPECT_FLOAT_EQ(At(samples, 1, 8820), 0.5f);  // 200 ms
  // Covers frames 1 to 4409, between the dry impulse and the first left repeat.
  EXPECT_NEAR(Rms(samples, 2, 0, 1, 4409), 0.0, 1e-9);  // nothing in between
}

TEST(Echo, SwappedDelaysSendEachRepeatToTheOtherSide) {
  EchoEffect echo;
  // Fully wet with full feedback keeps the impulse at 1.0 on every pass, so only its position and
  // side vary. The right input is silent, so whatever appears there has crossed over.
  echo.SetParameters({100, 100, 100, 50, -1});
  echo.Prepare(kRate, 2);
  std::vector<float> samples = Impulse(0.5, 1.0f, 0.0f);
  RunEffect(echo, samples);
  EXPECT_FLOAT_EQ(At(samples, 0, 4410), 1.0f);                 // left after its 100 ms
  EXPECT_FLOAT_EQ(At(samples, 1, 4410 + 2205), 1.0f);          // then right after 50 ms more
  EXPECT_FLOAT_EQ(At(samples, 0, 4410 + 2205 + 4410), 1.0f);   // and back left
  EXPECT_FLOAT_EQ(At(samples, 0, 8820), 0.0f);                 // no repeat on the same side
}

TEST(Echo2, DryWetAndSignedFeedback) {
  Echo2Effect echo;
  // Dry 0.5, wet 1, feedback -0.5, delay 0.1 s: the left repeats run 1, -0.5, 0.25, changing sign
  // on each pass.
  echo.SetParameters({0.5f, 1.0f, -0.5f, 0.1f});
  echo.Prepare(kRate, 2);
  std::vector<float> samples = Impulse(0.4, 1.0f, 0.5f);
  RunEffect(echo, samples);
  EXPECT_FLOAT_EQ(At(samples, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(At(samples, 0, 4410), 1.0f);
  EXPECT_FLOAT_EQ(At(samples, 0, 8820), -0.5f);
  EXPECT_FLOAT_EQ(At(samples, 1, 8820), -0.25f);
  EXPECT_FLOAT_EQ(At(samples, 0, 13230), 0.25f);
}

TEST(Reverb, LeavesATailThatDecaysAtTheReverbTime) {
  // An impulse into 1 s of reverb time: the tail is there long after the impulse and falls by
  // about 60 dB per second; a tenth of the time leaves nearly nothing after 0.3 s.
  const auto tailDb = [](float timeMs, double from, double to) {
    ReverbEffect reverb;
    reverb.SetParameters({0, 0, timeMs, 0.5f});
    reverb.Prepare(kRate, 2);
    std::vector<float> samples = Impulse(1.2, 1.0f, 1.0f);
    RunEffect(reverb, samples);
    return Decibels(Rms(samples, 2, 1, size_t(from * kRate), size_t((to - from) * kRate)));
  };
  // The windows start 0.5 s apart, so 60 dB per second predicts a 30 dB drop. The tolerance is
  // wide because the ratio of 0.5 makes the highs fall faster than the lows.
  const double early = tailDb(1000, 0.15, 0.25);
  const double late = tailDb(1000, 0.65, 0.75);
  EXPECT_GT(early, -60.0);
  EXPECT_NEAR(early - late, 30.0, 8.0);
  EXPECT_LT(tailDb(100, 0.3, 0.4), early - 80.0);
}

TEST(Reverb, HighFrequencyRatioShortensTheHighsOnly) {
  // A burst of 8 kHz and of 200 Hz: with a small ratio the highs of the tail die out first.
  const auto tailAmplitude = [](float ratio, double hz) {
    ReverbEffect reverb;
    reverb.SetParameters({0, 0, 2000, ratio});
    reverb.Prepare(kRate, 1);
    // The burst ends at 0.05 s and silence follows, so the window from 0.4 to 0.6 s holds only the
    // tail.
    std::vector<float> samples = testsupport::MakeTone({{0.05, hz, 0.5}, {0.6, 0, 0}}, kRate, 1);
    RunEffect(reverb, samples, 1);
    return Rms(samples, 1, 0, size_t(0.4 * kRate), size_t(0.2 * kRate));
  };
  // At ratio 0.1 the 1116-sample comb has loop gains of about 0.916 for lows and 0.417 for highs,
  // a damping near 0.37. At 0.999 the two gains almost match and the damping is close to 0.
  EXPECT_LT(tailAmplitude(0.1f, 8000), tailAmplitude(0.999f, 8000) * 0.1);
  EXPECT_GT(tailAmplitude(0.1f, 200), tailAmplitude(0.999f, 200) * 0.5);
}

TEST(Distortion, EdgeAddsHarmonicsAndGainSetsTheLevel) {
  const auto render = [](float gainDb, float edge) {
    DistortionEffect distortion;
    distortion.SetParameters({gainDb, edge, 1000, 8000, 8000});
    distortion.Prepare(kRate, 2);
    std::vector<float> samples = testsupport::MakeTone({{0.5, 500, 0.5}}, kRate, 2);
    RunEffect(distortion, samples);
    return samples;
  };
  const auto partial = [](const std::vector<float>& s, double hz) {
    // Measures the second half of the tone, 11025 frames, which holds 125 whole cycles of 500 Hz
    // and 375 of its third harmonic at 1500 Hz.
    return ToneAmplitude(s, 2, 0, hz, kRate, kRate / 4, kRate / 4);
  };
  const std::vector<float> clean = render(0, 0);
  EXPECT_LT(Decibels(partial(clean, 1500) / partial(clean, 500)), -80.0);
  const std::vector<float> edged = render(0, 100);
  EXPECT_GT(Decibels(partial(edged, 1500) / partial(edged, 500)), -20.0);
  // Dividing by the 0 dB render cancels any fixed level change, leaving only what the gain
  // parameter does.
  EXPECT_NEAR(Decibels(partial(render(-12, 0), 500) / partial(clean, 500)), -12.0, 0.1);
}

// Holds a factory rather than an effect, so the parameter stays copyable and the test builds its
// own effect with fresh state.
struct NeutralCase {
  const char* name;
  std::function<std::unique_ptr<AudioEffect>()> make;
};

class NeutralSettings : public ::testing::TestWithParam<NeutralCase> {};

TEST_P(NeutralSettings, PassTheSignalUnchanged) {
  std::unique_ptr<AudioEffect> effect = GetParam().make();
  effect->Prepare(kRate, 2);
  // The 0.2 s of silence after the tone would reveal a leftover repeat or tail that the tone might
  // mask.
  std::vector<float> samples = testsupport::MakeTone({{0.3, 440, 0.5}, {0.2, 0, 0}}, kRate, 2);
  const std::vector<float> dry = samples;
  RunEffect(*effect, samples);
  EXPECT_EQ(samples, dry);
}

INSTANTIATE_TEST_SUITE_P(
    Effects, NeutralSettings,
    ::testing::Values(
        NeutralCase{"EchoReset", [] { return std::make_unique<EchoEffect>(); }},  // wet/dry 0
        NeutralCase{"Echo2DryOnly",
                    [] {
                      auto e = std::make_unique<Echo2Effect>();
                      e->SetParameters({1, 0, 0.7f, 0.3f});
                      return e;
                    }},
        NeutralCase{"ReverbMixAtBottom",
                    [] {
                      // A mix of -96 dB makes the wet gain exactly 0 and an input gain of 0 dB is
                      // exactly 1, which is why exact equality can hold. A slightly higher mix
                      // would leave a faint tail.
                      auto e = std::make_unique<ReverbEffect>();
                      e->SetParameters({0, -96, 3000, 0.5f});
                      return e;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Effects, RecordsFromDamagedBytesNeverPutNanOnTheAir) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ReverbEffect reverb;
  reverb.SetParameters({nan, inf, -inf, nan});
  EchoEffect echo;
  echo.SetParameters({nan, inf, nan, -inf, 7});
  Echo2Effect echo2;
  echo2.SetParameters({inf, nan, inf, nan});
  DistortionEffect distortion;
  distortion.SetParameters({nan, inf, nan, -inf, nan});
  // The list type is spelled out because pointers to different effect classes would not deduce to
  // one type. Each effect gets a fresh tone, so a bad sample from one cannot reach the next.
  for (AudioEffect* effect : std::initializer_list<AudioEffect*>{&reverb, &echo, &echo2, &distortion}) {
    effect->Prepare(kRate, 2);
    std::vector<float> samples = testsupport::MakeTone({{0.2, 440, 0.9}}, kRate, 2);
    RunEffect(*effect, samples);
    for (float v : samples) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(Effects, DoNothingBeforePrepareAndCarryParametersIntoIt) {
  EchoEffect echo;
  std::vector<float> samples = Impulse(0.1, 1.0f, 1.0f);
  // Fully wet without feedback, 10 ms on both sides: once prepared, frame 0 must become 0 and the
  // impulse must move to frame 441.
  echo.SetParameters({100, 0, 10, 10, 0});
  echo.Process(samples.data(), samples.size() / 2);  // not prepared: untouched
  EXPECT_EQ(samples[0], 1.0f);
  echo.Prepare(kRate, 2);
  // Reuses the same buffer, so the impulse found at frame 441 also relies on the earlier Process
  // call having left it intact.
  RunEffect(echo, samples);
  EXPECT_EQ(samples[0], 0.0f);
  EXPECT_EQ(At(samples, 0, 441), 1.0f);
  EXPECT_EQ(echo.Parameters().leftDelayMs, 10.0f);
}

}  // namespace
