#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/audio/effects/auto_amp.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/testsupport/testsupport.h"

namespace {

class AutoAmp : public ::testing::Test {
 protected:
  // A state after a reset with these parameters, its window set as Play sets it.
  void Start(float target, float quiet, float rate, int32_t window) {
    AutoAmpReset(state, {target, quiet, rate, 0.5f});
    state.W.store(window);
  }
  std::vector<float> Run(std::vector<float> samples) {
    AutoAmpProcess(state, samples.data(), samples.size());
    return samples;
  }
  AutoAmpState state;
};

TEST_F(AutoAmp, OvershootIsLimitedAndDropsTheGainInProportion) {
  // Target 0.5: a full-scale sample at g = 1 leaves as 1.0 and g falls by rate x 2 x 1 / 0.5.
  Start(0.5f, 0.05f, 0.05f, 1000);
  EXPECT_EQ(Run({1.0f}), std::vector<float>{1.0f});
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f - 0.05f * 4.0f);
  EXPECT_EQ(state.n.load(), 0);
  EXPECT_EQ(state.P.load(), 0.0f);
  // The next samples are amplified by the new gain.
  EXPECT_FLOAT_EQ(Run({0.25f})[0], 0.25f * 0.8f);
}

TEST_F(AutoAmp, WindowWithoutOvershootRaisesTheGainByRateTimesTargetOverPeak) {
  Start(1.0f, 0.05f, 0.05f, 4);
  const std::vector<float> out = Run({0.5f, -0.25f, 0.5f, 0.1f, 0.5f});
  EXPECT_FLOAT_EQ(out[3], 0.1f);          // the fourth value still at g = 1
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.1f);  // 1 + 0.05 x 1 / 0.5
  EXPECT_FLOAT_EQ(out[4], 0.55f);
  EXPECT_EQ(state.n.load(), 1);
}

TEST_F(AutoAmp, QuietPassageLongerThanTheWindowPullsTheGainTowardOne) {
  // Rate 0.05 and g = 3: one quiet window gives 3 + 0.5 x (1 - 3) = 2.
  // The quiet run passes the window only in the second quiet window after a reset.
  Start(1.0f, 0.05f, 0.05f, 100);
  Run(std::vector<float>(100, 0.01f));
  EXPECT_EQ(state.q.load(), 100);
  AutoAmpSetGain(state, 3.0f);
  Run(std::vector<float>(100, 0.01f));
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 2.0f);
}

TEST_F(AutoAmp, FirstQuietWindowAfterAResetIsNotCountedAsQuiet) {
  // The quiet run equals the window then (W < q is false): a window of zeros has no peak, so
  // the gain returns to 1; with quiet but non-zero values it rises by rate x target / peak.
  Start(1.0f, 0.05f, 0.05f, 4);
  AutoAmpSetGain(state, 3.0f);
  Run({0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f);

  Start(1.0f, 0.05f, 0.05f, 4);
  Run({0.01f, 0.01f, 0.01f, 0.01f});
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f + 0.05f / 0.01f);
}

// Long buffers are worked in stretches between the gain's changes: every output value and the
// state after each buffer are still those of the rule applied value by value, through loud
// passages (overshoots), quiet ones longer than the window, a value that is not a number and
// windows that end inside, at the edge of and across buffers of any length.
TEST_F(AutoAmp, LongBuffersGiveTheValueByValueResultExactly) {
  std::vector<float> samples = testsupport::MakeTone(
      {{0.4, 440, 0.4}, {0.3, 97, 1.0}, {0.5, 220, 0.01}, {0.2, 1000, 0.9}, {0.6, 330, 0.3}}, 44100, 2);
  samples[5000] = std::numeric_limits<float>::quiet_NaN();
  const float target = 0.8f, quiet = 0.05f, rate = 0.05f;
  Start(target, quiet, rate, 4000);
  double g = 1.0;
  float peak = 0.0f;
  int32_t n = 0, q = 0;
  size_t at = 0;
  for (size_t block = 0; at < samples.size(); ++block) {
    const size_t count = std::min(samples.size() - at, block % 5 == 2 ? size_t(3) : 700 + 97 * (block % 9));
    std::vector<float> expected(samples.begin() + long(at), samples.begin() + long(at + count));
    g = double(float(g));  // the state keeps the gain in single precision between buffers
    for (float& x : expected) {
      if (!(g >= 0.0)) g = 0.0;
      q = std::fabs(x) >= quiet ? 0 : q + 1;
      double y = g * x;
      const float h = float(std::fabs(y));
      if (h >= target) {
        y = std::clamp(y, -1.0, 1.0);
        g -= rate * 2.0 * h / target;
        peak = 0.0f;
        n = 0;
      } else {
        peak = std::max(peak, h);
        if (++n >= 4000) {
          g = 4000 < q ? g + rate * 10.0 * (1.0 - g) : peak != 0.0f ? g + rate * double(target) / peak : 1.0;
          peak = 0.0f;
          n = 0;
        }
      }
      x = float(y);
    }
    AutoAmpProcess(state, samples.data() + at, count);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin() + long(at),
                           [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
        << "buffer " << block;
    ASSERT_EQ(state.g.load(), float(g)) << "buffer " << block;
    ASSERT_EQ(state.P.load(), peak);
    ASSERT_EQ(state.n.load(), n);
    ASSERT_EQ(state.q.load(), q);
    at += count;
  }
}

TEST(AutoAmpWindow, IsBytesPerSecondTimesDelay) {
  EXPECT_EQ(AutoAmpWindow(352800, 0.5), 176400);  // 44.1 kHz stereo float, 0.5 s
  EXPECT_EQ(AutoAmpWindow(176400, 0.1), 17640);
  EXPECT_EQ(AutoAmpWindow(352800, 0.0), 0);
  EXPECT_EQ(AutoAmpWindow(352800, -1.0), 0);
  EXPECT_EQ(AutoAmpWindow(352800, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(AutoAmp, ZeroWindowNeverCompletesSoTheGainOnlyFalls) {
  Start(0.5f, 0.05f, 0.05f, 0);
  Run(std::vector<float>(10000, 0.2f));
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f);
  EXPECT_EQ(state.n.load(), 0);  // not even counted
  Run({0.5f});
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f - 0.05f * 2.0f);
}

TEST_F(AutoAmp, NegativeGainBecomesSilenceNotInversion) {
  // Rate 1 and an overshoot of 2x the target drive g below 0; the next sample sets it to 0.
  Start(0.5f, 0.05f, 1.0f, 1000);
  Run({1.0f});
  EXPECT_LT(state.g.load(), 0.0f);
  EXPECT_EQ(Run({0.3f, -0.3f}), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_GE(AutoAmpGain(state), 0.0f);
}

TEST_F(AutoAmp, HoursOfSilenceDoNotOverflowTheQuietRun) {
  Start(1.0f, 0.05f, 0.05f, 0);
  Run({0.0f});  // takes up the reset
  state.q.store(std::numeric_limits<int32_t>::max() - 1);
  Run({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(state.q.load(), std::numeric_limits<int32_t>::max());
}

TEST_F(AutoAmp, ResetFromTheUiThreadIsTakenUpByTheNextBuffer) {
  Start(1.0f, 0.05f, 0.05f, 4);
  Run({0.5f, 0.5f, 0.01f});
  AutoAmpReset(state, {0.8f, 0.1f, 0.2f, 2.0f});
  // Seen at once by the read-out, applied by the DSP before its next value.
  EXPECT_FLOAT_EQ(AutoAmpGain(state), 1.0f);
  EXPECT_FLOAT_EQ(state.targetLevel.load(), 0.8f);
  EXPECT_FLOAT_EQ(state.delaySeconds.load(), 2.0f);
  Run({0.2f});
  EXPECT_EQ(state.n.load(), 1);
  EXPECT_EQ(state.q.load(), 0);
  EXPECT_FLOAT_EQ(state.P.load(), 0.2f);

  // A record from damaged profile bytes gives a working amplifier, not NaN on the air.
  AutoAmpReset(state, {std::numeric_limits<float>::quiet_NaN(), 0.05f, 0.05f, 0.5f});
  EXPECT_FLOAT_EQ(state.targetLevel.load(), 1.0f);
}

struct DamagedRecord {
  const char* name;
  AutoAmpParameters parameters;
};

class AutoAmpDamagedRecord : public ::testing::TestWithParam<DamagedRecord> {};

TEST_P(AutoAmpDamagedRecord, StillAmplifiesASteadyToneTowardTheTargetWithoutClipping) {
  // Profile and preset bytes outside the controls' ranges: a negative target would raise the
  // gain without end (a full-scale square wave), a target above 1 would let the output pass
  // full scale, a negative rate would pump the gain down to silence again and again.
  AutoAmpState state;
  AutoAmpReset(state, GetParam().parameters);
  state.W.store(AutoAmpWindow(44100 * 2 * 4, 0.05));  // windows of 0.2 s
  std::vector<float> tone = testsupport::MakeTone({{2.0, 441, 0.3}}, 44100, 2);
  for (size_t i = 0; i < tone.size(); i += 2048)
    AutoAmpProcess(state, tone.data() + i, std::min<size_t>(2048, tone.size() - i));
  for (float v : tone) ASSERT_LE(std::fabs(v), 1.0f);
  // The last half second: raised above the tone's own 0.21 rms (0.3 peak), and still a sine below
  // full scale (0.71 rms), not a square wave (1.0).
  const double rms = signal_measure::Rms(tone, 2, 0, 66150, 22050);
  EXPECT_GT(rms, 0.22);
  EXPECT_LT(rms, 0.8);
}

INSTANTIATE_TEST_SUITE_P(
    Records, AutoAmpDamagedRecord,
    ::testing::Values(DamagedRecord{"NegativeTarget", {-0.5f, 0.05f, 0.05f, 0.5f}},
                      DamagedRecord{"TargetAboveFullScale", {4.0f, 0.05f, 0.05f, 0.5f}},
                      DamagedRecord{"NegativeRate", {1.0f, 0.05f, -1.0f, 0.5f}},
                      DamagedRecord{"InRange", {1.0f, 0.05f, 0.05f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
