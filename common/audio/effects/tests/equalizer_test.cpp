#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/audio/effects/equalizer.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/testsupport/testsupport.h"

using signal_measure::Decibels;
using signal_measure::ToneAmplitude;

namespace {

// Gain in dB that the equalizer gives a sine at `hz`, measured after the filter has settled.
double MeasuredGainDb(PeakingEqualizer& eq, double hz, int sampleRate) {
  std::vector<float> tone = testsupport::MakeTone({{1.0, hz, 0.25}}, sampleRate, 2);
  const std::vector<float> dry = tone;
  eq.Prepare(sampleRate, 2);
  // Blocks of the size a deck hands over, so that state carries across calls.
  for (size_t frame = 0; frame < tone.size() / 2; frame += 1024)
    eq.Process(tone.data() + frame * 2, std::min<size_t>(1024, tone.size() / 2 - frame));
  const size_t first = size_t(sampleRate) / 2, count = size_t(sampleRate) / 2;
  return Decibels(ToneAmplitude(tone, 2, 0, hz, sampleRate, first, count) /
                  ToneAmplitude(dry, 2, 0, hz, sampleRate, first, count));
}

struct BandCase {
  int sampleRate;
  float centreHz;
  float gainDb;
  double toneHz;
  double expectedDb;
  double toleranceDb;
};

class EqualizerBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(EqualizerBandTest, ShapesTheToneAsAPeakingBandOfTwoAndAHalfOctaves) {
  const BandCase c = GetParam();
  PeakingEqualizer eq;
  eq.SetBand(3, {c.centreHz, 2.5f, c.gainDb});
  EXPECT_NEAR(MeasuredGainDb(eq, c.toneHz, c.sampleRate), c.expectedDb, c.toleranceDb)
      << "centre " << c.centreHz << " Hz, tone " << c.toneHz << " Hz at " << c.sampleRate << " Hz";
}

// The band's full gain at its centre; half of it (in dB) 1.25 octaves to either side, which is
// what a 2.5-octave bandwidth means; three octaves away a 2.5-octave band still lifts a tone by
// about 0.7 dB, four octaves away by about 0.2 dB.
INSTANTIATE_TEST_SUITE_P(
    Bands, EqualizerBandTest,
    ::testing::Values(BandCase{44100, 1000, 10, 1000, 10.0, 0.5},
                      BandCase{48000, 250, 10, 250, 10.0, 0.5},
                      BandCase{44100, 8000, 10, 8000, 10.0, 0.5},
                      BandCase{44100, 1000, -10, 1000, -10.0, 0.5},
                      BandCase{44100, 1000, 10, 1000 * std::pow(2.0, -1.25), 5.0, 0.2},
                      BandCase{44100, 1000, 10, 1000 * std::pow(2.0, 1.25), 5.0, 0.2},
                      BandCase{44100, 1000, 10, 125, 0.69, 0.1},
                      BandCase{44100, 2000, 10, 125, 0.19, 0.1}));

// `samples` moved later by `frames` frames of two channels, zeros in front.
std::vector<float> Delayed(const std::vector<float>& samples, int frames) {
  std::vector<float> out(samples.size(), 0.0f);
  std::copy(samples.begin(), samples.end() - 2 * frames, out.begin() + 2 * frames);
  return out;
}

TEST(Equalizer, FlatBandsLeaveTheSamplesUntouched) {
  // 0 dB, a centre of 0 (a missing Freq key) and a centre above the Nyquist frequency.
  PeakingEqualizer eq;
  eq.SetBand(0, {1000, 2.5f, 0});
  eq.SetBand(1, {0, 2.5f, 10});
  eq.SetBand(2, {30000, 2.5f, 10});
  eq.SetBand(12, {1000, 2.5f, 10});  // not a band: ignored
  std::vector<float> tone = testsupport::MakeTone({{0.1, 440, 0.5}}, 44100, 2);
  const std::vector<float> dry = tone;
  eq.Prepare(44100, 2);
  eq.Process(tone.data(), tone.size() / 2);
  EXPECT_EQ(eq.LatencyFrames(), 11);
  EXPECT_EQ(tone, Delayed(dry, eq.LatencyFrames()));
  // The same delay when the blocks are shorter, as long as or longer than the line, and when a band
  // comes and goes between blocks (the flat stretch keeps the line the filters continue from).
  for (const bool bandBetween : {false, true}) {
    PeakingEqualizer blocks;
    blocks.Prepare(44100, 2);
    std::vector<float> pieces = dry;
    size_t at = 0;
    int piece = 0;
    for (const size_t size : {7, 11, 12, 13, 500, 3, 900}) {
      if (bandBetween) blocks.SetBand(3, {250, 2.5f, piece % 2 ? 6.0f : 0.0f});
      const size_t n = std::min(size, pieces.size() / 2 - at);
      blocks.Process(pieces.data() + 2 * at, n);
      at += n;
      ++piece;
    }
    blocks.SetBand(3, {250, 2.5f, 0});
    blocks.Process(pieces.data() + 2 * at, pieces.size() / 2 - at);
    if (!bandBetween) {
      EXPECT_EQ(pieces, Delayed(dry, 11));
    } else {
      // Where the band was flat the output is the delayed input exactly (the last block here).
      const size_t tail = 2 * (at + 200);
      EXPECT_TRUE(std::equal(pieces.begin() + long(tail), pieces.end(), Delayed(dry, 11).begin() + long(tail)));
    }
  }

  std::vector<float> mono = testsupport::MakeTone({{0.1, 440, 0.5}}, 44100, 1);
  const std::vector<float> monoDry = mono;
  eq.Prepare(44100, 1);
  eq.Process(mono.data(), mono.size());
  EXPECT_EQ(mono, monoDry);
}

TEST(Equalizer, GainChangedWhileProcessingIsHeardFromTheNextBufferOnEveryChannel) {
  PeakingEqualizer eq;
  eq.SetBand(5, {1000, 2.5f, 0});
  eq.Prepare(44100, 2);
  std::vector<float> first = testsupport::MakeTone({{0.5, 1000, 0.25}}, 44100, 2);
  const std::vector<float> dry = first;
  eq.Process(first.data(), first.size() / 2);
  EXPECT_EQ(first, Delayed(dry, eq.LatencyFrames()));

  eq.SetBand(5, {1000, 2.5f, 6});
  EXPECT_EQ(eq.Band(5).gainDb, 6);
  std::vector<float> second = dry;
  eq.Process(second.data(), second.size() / 2);
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_NEAR(Decibels(ToneAmplitude(second, 2, channel, 1000, 44100, 11025, 11025) /
                         ToneAmplitude(dry, 2, channel, 1000, 44100, 11025, 11025)),
                6.0, 0.2);
}

// The pipeline runs two bands per register on processors that have the wide registers: every
// sample must still be what band-after-band filtering in that order gives, to the bit (a fused
// multiply-add or a band in the wrong lane would show here), across blocks of any length and
// bands that start and stop filtering between them.
TEST(Equalizer, StereoPipelineGivesExactlyTheBandByBandResult) {
  const float centres[12] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
  std::mt19937 random(7);
  std::vector<float> samples = testsupport::MakeTone({{0.3, 440, 0.5}, {0.2, 97, 0.8}}, 44100, 2);
  for (float& s : samples) s += std::uniform_real_distribution<float>(-0.1f, 0.1f)(random);
  std::vector<float> expected = samples;

  PeakingEqualizer eq;
  eq.Prepare(44100, 2);
  struct Band {
    BiquadCoefficients c;
    bool active = false;
    double z1[2] = {0, 0}, z2[2] = {0, 0};
  } bands[12];
  double out[12][2] = {};
  size_t at = 0;
  for (int block = 0; at < samples.size() / 2; ++block) {
    // Every fourth block changes the gains, some of them to 0 dB (a flat band).
    if (block % 4 == 0) {
      for (int k = 0; k < 12; ++k) {
        const float gain = float(int(random() % 13) - 6) * (k % 3 == block % 3 ? 0.0f : 1.0f);
        eq.SetBand(k, {centres[k], 2.5f, gain});
        bands[k].c = PeakingCoefficients(44100, centres[k], 2.5, gain);
        const bool active = gain != 0.0f;
        if (active && !bands[k].active)
          for (int ch = 0; ch < 2; ++ch) bands[k].z1[ch] = bands[k].z2[ch] = 0.0;
        bands[k].active = active;
      }
    }
    const size_t n = std::min<size_t>(samples.size() / 2 - at, size_t(1 + random() % 700));
    eq.Process(samples.data() + 2 * at, n);
    for (size_t i = at; i < at + n; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        for (int k = 11; k >= 0; --k) {
          const double x = k > 0 ? out[k - 1][ch] : expected[2 * i + size_t(ch)];
          Band& b = bands[k];
          if (!b.active) {
            out[k][ch] = x;
            continue;
          }
          const double y = b.c.b0 * x + b.z1[ch];
          b.z1[ch] = b.c.a1 * (x - y) + b.z2[ch];
          b.z2[ch] = b.c.b2 * x - b.c.a2 * y;
          out[k][ch] = y;
        }
        expected[2 * i + size_t(ch)] = float(out[11][ch]);
      }
    }
    for (Band& b : bands)
      for (int ch = 0; ch < 2; ++ch) {
        if (std::fabs(b.z1[ch]) < 1e-30) b.z1[ch] = 0.0;
        if (std::fabs(b.z2[ch]) < 1e-30) b.z2[ch] = 0.0;
      }
    at += n;
  }
  ASSERT_EQ(samples.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < samples.size(); ++i) differing += samples[i] != expected[i];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
