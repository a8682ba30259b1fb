/*
 * Plays generated tone files through a deck and checks the rendered samples, covering equalizer
 * gains, attached effects, level and spectrum readings, and tempo, rate and pitch. A test writes a
 * file, sets the deck up, starts it, then calls Render and measures the amplitude of one frequency
 * inside a time window. Successive Render calls continue along the same track, so window times
 * count from the start of the latest block. Measuring windows start late enough to skip settling
 * filters and tone edges.
 */
#include <cmath>

#include "common/audio/audio_stream.h"
#include "common/engine/tests/sound_fixture.h"

using signal_measure::Decibels;

namespace {

class DeckSoundTest : public SoundFixture {
 protected:
  // Play with true leaves the deck paused, so Resume is what starts the sound. A failed ASSERT
  // here returns only from this helper; the calling test carries on.
  void PlayNow(const QString& file) {
    deck->Play(file, true);
    ASSERT_EQ(deck->state, kStatePause);
    deck->Resume();
    ASSERT_EQ(deck->state, kStatePlay);
  }
};

TEST_F(DeckSoundTest, EqualizerBandRaisesItsCentreAndBarelyTouchesThreeOctavesAway) {
  // Band 5 sits at 1 kHz; 125 Hz is three octaves below it.
  const QString file = ToneFile("tones.wav", {{1.0, 1000, 0.25}, {1.0, 125, 0.25}});
  // Written straight into the array before Play, so the 10 dB measured below shows that opening a
  // track applies gains already stored.
  deck->equalizerGains[5] = 10;
  PlayNow(file);
  const std::vector<float> out = Render(2.0);
  // 10 dB is a factor of about 3.16, which takes 0.25 to 0.79 and stays below full scale.
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.3, 0.9) / 0.25), 10.0, 0.5);
  // A 2.5-octave band still lifts a tone three octaves away by 0.7 dB.
  EXPECT_NEAR(Decibels(Amplitude(out, 125, 1.3, 1.9) / 0.25), 0.69, 0.15);

  const EqualizerParameters& block = deck->equalizerParameters;
  EXPECT_EQ(block.sampleRate, kRate);
  EXPECT_EQ(block.bandwidth, 2.5f);
  EXPECT_EQ(block.q, 0.0f);
}

TEST_F(DeckSoundTest, EqualizerAndEffectsAlsoRunOnTempoStreams) {
  ModuleAudioSettings().fxTempo = true;
  deck->equalizerGains[5] = 10;
  SoundOf(*deck)->SetParameters(EchoParameters{100, 0, 200, 200, 0});  // only the echo, 200 ms late
  PlayNow(ToneFile("tone.wav", {{0.3, 1000, 0.25}, {1.0, 0, 0}}));
  ASSERT_TRUE(AttachEffect(*deck, DeckEffect::Echo));
  const std::vector<float> out = Render(1.0);
  EXPECT_LT(Amplitude(out, 1000, 0.05, 0.15), 0.01);
  // The dry tone ends at 0.3 s, so sound in this window can only be the echo, which runs from 0.2
  // to 0.5 s. Its 10 dB lift shows the equalizer works on the same stream.
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.3, 0.45) / 0.25), 10.0, 0.5);
}

TEST_F(DeckSoundTest, BandGainsChangeThePlayingTrackAndResetMakesItFlat) {
  const QString file = ToneFile("tone.wav", {{3.0, 1000, 0.25}});
  PlayNow(file);
  std::vector<float> out = Render(0.5);
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.1, 0.5) / 0.25), 0.0, 0.05);

  SetBandGain(*deck, 5, -6);
  EXPECT_EQ(deck->equalizerGains[5], -6);
  EXPECT_EQ(deck->equalizerParameters.gain, -6.0f);
  out = Render(0.5);
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.1, 0.5) / 0.25), -6.0, 0.3);

  SetBandGain(*deck, 12, 5);  // not a band: nothing happens
  SetBandGain(*deck, -1, 5);
  ResetEqualizer(*deck);
  for (int gain : deck->equalizerGains) EXPECT_EQ(gain, 0);
  out = Render(0.5);
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.1, 0.5) / 0.25), 0.0, 0.05);
}

TEST_F(DeckSoundTest, BandsPastTheLastBandStayFlat) {
  ModuleAudioSettings().lastBand = 4;  // BandsNum = 5: band 5 (1 kHz) is not in use
  const QString file = ToneFile("tone.wav", {{1.0, 1000, 0.25}});
  deck->equalizerGains[5] = 10;
  PlayNow(file);
  // The gain is set both before opening and during play, so neither route may reach a band past
  // the last one.
  SetBandGain(*deck, 5, 10);
  const std::vector<float> out = Render(0.6);
  EXPECT_NEAR(Decibels(Amplitude(out, 1000, 0.1, 0.6) / 0.25), 0.0, 0.05);
}

TEST_F(DeckSoundTest, EffectsAttachOnceAndEveryNewTrackStartsWithout) {
  const QString file = ToneFile("tone.wav", {{2.0, 440, 0.25}});
  EXPECT_FALSE(AttachEffect(*deck, DeckEffect::Reverb));  // nothing open yet
  PlayNow(file);
  for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Distortion, DeckEffect::AutoAmp,
                            DeckEffect::Echo2}) {
    EXPECT_TRUE(AttachEffect(*deck, effect));
    const audio::Dsp handle = SoundOf(*deck)->Handle(effect);
    EXPECT_NE(handle, audio::Dsp::None);
    EXPECT_TRUE(AttachEffect(*deck, effect));  // already on: the same one, not a second
    EXPECT_EQ(SoundOf(*deck)->Handle(effect), handle);
  }
  Render(0.2);
  // Starting the file again gives the deck a new stream, and the effects attached to the old one
  // must not carry over.
  PlayNow(file);
  for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Distortion, DeckEffect::AutoAmp,
                            DeckEffect::Echo2})
    EXPECT_FALSE(EffectAttached(*deck, effect));
  deck->Stop();
  EXPECT_EQ(SoundOf(*deck)->EqualizerStream(), audio::Stream::None);
}

TEST_F(DeckSoundTest, EchoIsHeardWhileAttachedAndGoesAtOnceWhenDetached) {
  // 100 ms bursts every second; at a mix of 50 % the burst and its echo 300 ms later both come
  // out at half level.
  std::vector<testsupport::ToneSegment> bursts;
  // Each pass adds exactly one second, so every one-second Render below starts on a burst and the
  // same windows fit both blocks.
  for (int i = 0; i < 3; ++i) bursts.insert(bursts.end(), {{0.1, 1000, 0.5}, {0.9, 0, 0}});
  const QString file = ToneFile("bursts.wav", bursts);
  SoundOf(*deck)->SetParameters(EchoParameters{50, 0, 300, 300, 0});
  PlayNow(file);
  ASSERT_TRUE(AttachEffect(*deck, DeckEffect::Echo));
  std::vector<float> out = Render(1.0);
  EXPECT_NEAR(Amplitude(out, 1000, 0.02, 0.08), 0.25, 0.02);
  EXPECT_NEAR(Amplitude(out, 1000, 0.32, 0.38), 0.25, 0.02);

  DetachEffect(*deck, DeckEffect::Echo);
  EXPECT_FALSE(EffectAttached(*deck, DeckEffect::Echo));
  out = Render(1.0);
  EXPECT_NEAR(Amplitude(out, 1000, 0.02, 0.08), 0.5, 0.02);  // dry again, full level
  EXPECT_LT(Amplitude(out, 1000, 0.32, 0.38), 0.001);
}

TEST_F(DeckSoundTest, AutoAmpWindowFollowsEachStreamAndItsGainLimitsTheOutput) {
  SoundOf(*deck)->SetParameters(AutoAmpParameters{0.5f, 0.05f, 0.05f, 0.5f});
  SoundOf(*deck)->ResetAutoAmp();
  PlayNow(ToneFile("mono.wav", {{0.5, 440, 0.9}}, 1, 22050));
  EXPECT_EQ(SoundOf(*deck)->AutoAmpBlock().W.load(), 44100);  // 22 050 Hz mono float x 0.5 s

  PlayNow(ToneFile("loud.wav", {{2.0, 440, 0.9}}));
  // 44 100 Hz x 2 channels x 4 bytes x 0.5 s: the window is in bytes and is worked out again for
  // the new stream.
  EXPECT_EQ(SoundOf(*deck)->AutoAmpBlock().W.load(), 176400);
  ASSERT_TRUE(AttachEffect(*deck, DeckEffect::AutoAmp));
  const std::vector<float> out = Render(1.5);
  EXPECT_LT(AutoAmpGainOf(*deck), 1.0f);
  // Measured from 1.0 s on, when the gain has had time to pull the 0.9 tone down.
  EXPECT_LT(Amplitude(out, 440, 1.0, 1.5), 0.6);
}

TEST_F(DeckSoundTest, LevelsAndSpectrumOfThePlayingDeckAndZeroOtherwise) {
  // Starting at -1, and the spectrum at 5, makes a call that leaves its outputs untouched fail.
  int left = -1, right = -1;
  deck->GetLevels(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  float spectrum[257];
  std::fill(std::begin(spectrum), std::end(spectrum), 5.0f);
  deck->GetSpectrum(spectrum);
  for (float v : spectrum) ASSERT_EQ(v, 0.0f);

  deck->SetPan(-100);  // all to the left
  PlayNow(ToneFile("tone.wav", {{2.0, 1033.6, 0.5}}));  // 1033.6 Hz is bin 12 of 512 at 44.1 kHz
  Render(0.3);
  deck->GetLevels(left, right);
  // Half of full scale on a 16-bit range: 0.5 x 32768 = 16384.
  EXPECT_NEAR(left, 16384, 400);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(deck->pan, -100);
  deck->GetSpectrum(spectrum);
  EXPECT_EQ(std::max_element(spectrum, spectrum + 256) - spectrum, 12);
  EXPECT_EQ(spectrum[256], 0.0f);

  deck->Pause();
  deck->GetSpectrum(spectrum);
  EXPECT_EQ(*std::max_element(spectrum, spectrum + 257), 0.0f);
}

struct SpeedCase {
  const char* name;
  // The rate is given in tenths of the file's own: 11 means 1.1 times.
  int tempo, rateNumerator, pitch;
  double seconds;  // what 2 s of audio last
};

class DeckSpeedTest : public DeckSoundTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DeckSpeedTest, TempoRateAndPitchOfATempoStream) {
  const SpeedCase c = GetParam();
  ModuleAudioSettings().fxTempo = true;
  const QString file = ToneFile("two.wav", {{2.0, 440, 0.25}});
  deck->SetTempo(c.tempo);
  deck->SetPitch(c.pitch);
  deck->Play(file, true);
  ASSERT_EQ(deck->rate, kRate);  // Play sets the file's own rate
  // Set after Play, which would overwrite it, and before Resume, so the whole track runs at the
  // new rate.
  deck->SetRate(kRate * c.rateNumerator / 10);
  deck->Resume();
  // Longer than the slowest case, 2.0 s, so the end event arrives within this block.
  Render(2.5);
  ASSERT_FALSE(owner.events.empty());
  EXPECT_EQ(owner.events.front().message, kEngineEndedMessage);
  EXPECT_NEAR(owner.events.front().seconds, c.seconds, 0.1);
}

// 2.0 / 1.1 is about 1.82 s; the 0.18 s difference from 2.0 exceeds the 0.1 s tolerance, so an
// ignored tempo or rate fails.
INSTANTIATE_TEST_SUITE_P(Speeds, DeckSpeedTest,
                         ::testing::Values(SpeedCase{"Plain", 0, 10, 0, 2.0},
                                           SpeedCase{"TempoPlusTenPercent", 10, 10, 0, 2.0 / 1.1},
                                           SpeedCase{"RateTimesOnePointOne", 0, 11, 0, 2.0 / 1.1},
                                           SpeedCase{"PitchUpKeepsTheLength", 0, 10, 3, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
