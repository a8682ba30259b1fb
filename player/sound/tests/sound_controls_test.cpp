// The sound controls over two decks on the offline device, measured on the rendered audio; the
// rules of the equalizer switch, presets and names; and the air of `valmora render` with the
// profile's equalizer, gain and effects.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <climits>
#include <cstring>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/playback/offline_render.h"
#include "player/sound/sound_controls.h"

using signal_measure::Decibels;

namespace {

// Drives the sound controls over two decks and judges them mostly by the level of a 1 kHz tone in
// the rendered audio. The fixture switches the audio layer to offline rendering, starts the
// device, installs the deck processing, then builds the decks and the controls that refer to them.
// A test starts a deck, changes a control and renders again, so nothing depends on real time. The
// last test takes the same equalizer and gain settings through a profile file and a complete
// playlist render. Audio settings, the offline switch and the processing factory are process-wide
// and must be put back.
constexpr int kRate = 44100;
// 44100 / 20 = 2205 frames, or 50 ms of audio a step.
constexpr int kStep = kRate / 20;

// QCoreApplication keeps references to argc and argv, so these are static and live as long as it
// does. The application is created once, shared by the tests that need it, and not deleted.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_sound_controls";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Takes the window in seconds and turns it into a start frame and a frame count over interleaved
// stereo; 0.1 to 0.4 s is 4410 frames in, for about 13230 frames.
double Amplitude(const std::vector<float>& s, double hz, double from, double to, int channel = 0) {
  return signal_measure::ToneAmplitude(s, 2, channel, hz, kRate, size_t(from * kRate), size_t((to - from) * kRate));
}

class SoundControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The settings are one shared object, so a copy is kept and the tests work on defaults plus a
    // known band layout.
    saved_ = ModuleAudioSettings();
    AudioSettings& settings = ModuleAudioSettings();
    settings = AudioSettings{};
    // The last band is an index: 11 means twelve bands. Index 5 is then 1000 Hz, the frequency of
    // the test tone, which is why the tests move band 5.
    settings.lastBand = 11;
    settings.freq = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(audio::DeviceInit(1, kRate));
    DeckSound::Install();
    a_ = std::make_unique<TAudioEngine>(nullptr);
    b_ = std::make_unique<TAudioEngine>(nullptr);
    controls_ = std::make_unique<SoundControls>(*a_, *b_, station_.Path(QStringLiteral("Presets/")));
    tone_ = station_.Path(QStringLiteral("Temp/tone.wav"));
    ASSERT_TRUE(testsupport::WriteWav(tone_, testsupport::MakeTone({{4.0, 1000, 0.25}}, kRate, 2), kRate, 2, true));
  }
  // The controls were built on references to the decks, so they go first, then the decks, and only
  // then the audio layer under them.
  void TearDown() override {
    controls_.reset();
    a_.reset();
    b_.reset();
    audio::FreeAll();
    audio::SetOfflineRendering(false);
    SetDeckProcessingFactory(nullptr);
    ModuleAudioSettings() = saved_;
  }

  void Start(TAudioEngine& deck) {
    // The second argument leaves the deck paused at the start of the file, so Resume is what sets
    // it playing.
    deck.Play(tone_, true);
    ASSERT_EQ(deck.state, kStatePause);
    deck.Resume();
    controls_->ApplyEffects();  // as the sequencer does after each start
  }
  std::vector<float> Render(double seconds) {
    std::vector<float> out, block(size_t(kStep) * 2);
    // Adding 0.5 rounds to the nearest step: 0.4 s gives 8.5, cut to 8 blocks, where a product
    // slightly under 8 would otherwise lose one.
    for (int i = 0; i < int(seconds * 20 + 0.5); ++i) {
      audio::Render(kStep, block.data());
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  // The level in dB against the tone's own amplitude of 0.25, so 0 means unchanged and +6 is about
  // twice the amplitude. The first 0.1 s is left out of the measurement. Each call renders another
  // 0.4 s and moves the deck on through its 4 s file.
  double Level1k() { return Decibels(Amplitude(Render(0.4), 1000, 0.1, 0.4) / 0.25); }

  testsupport::TempStation station_;
  AudioSettings saved_;
  std::unique_ptr<TAudioEngine> a_, b_;
  std::unique_ptr<SoundControls> controls_;
  QString tone_;
};

TEST_F(SoundControlsTest, BandGainReachesTheAirOnlyWhileTheSwitchIsOn) {
  Start(*a_);
  EXPECT_NEAR(Level1k(), 0.0, 0.05);
  controls_->SetBandGain(5, 6);  // 1 kHz band
  EXPECT_NEAR(Level1k(), 6.0, 0.2);
  EXPECT_EQ(b_->equalizerGains[5], 6);  // both decks carry the gains

  // Off: flat at once, the slider keeps its value, and a new track plays flat.
  controls_->SetEqualizerOn(false);
  EXPECT_NEAR(Level1k(), 0.0, 0.05);
  EXPECT_EQ(controls_->BandGain(5), 6);
  controls_->SetBandGain(5, 4);  // moved while off: neither the sound nor the decks change
  EXPECT_EQ(a_->equalizerGains[5], 0);
  // Stopping and starting again shows that a freshly started track also takes the switched-off
  // state.
  a_->Stop();
  Start(*a_);
  EXPECT_NEAR(Level1k(), 0.0, 0.05);
  // On: every band from the sliders.
  controls_->SetEqualizerOn(true);
  EXPECT_NEAR(Level1k(), 4.0, 0.2);
  controls_->ResetEqualizer();
  EXPECT_NEAR(Level1k(), 0.0, 0.05);
  EXPECT_EQ(controls_->BandGain(5), 0);
}

TEST_F(SoundControlsTest, BandsPastTheLayoutNeverReachTheDecksButPresetsKeepTwelve) {
  // With the last band at index 9, band 10 is the first one outside the layout, while band 2 is an
  // ordinary one inside it.
  ModuleAudioSettings().lastBand = 9;  // BandsNum 10
  controls_->SetBandGain(10, 5);
  controls_->SetBandGain(2, 3);
  EXPECT_EQ(controls_->BandGain(10), 0);
  EXPECT_EQ(a_->equalizerGains[10], 0);
  ASSERT_TRUE(controls_->SaveEqualizerPreset(QStringLiteral("Ten")));
  const IniFile preset(station_.Path(QStringLiteral("Presets/Equalizer/Ten.eqp")));
  // Twelve gains of 4 bytes, each byte written as two hex digits, make 96 characters, even though
  // only ten bands are in use.
  EXPECT_EQ(preset.ReadString(QStringLiteral("Equalizer"), QStringLiteral("Settings")).size(), 96);
}

TEST_F(SoundControlsTest, PresetsLoadSaveDeleteAndRefuseNamesOutsideTheirFolder) {
  controls_->SetBandGain(0, 7);
  ASSERT_TRUE(controls_->SaveEqualizerPreset(QStringLiteral("Rock")));
  controls_->ResetEqualizer();
  ASSERT_TRUE(controls_->LoadEqualizerPreset(QStringLiteral("Rock")));
  EXPECT_EQ(controls_->BandGain(0), 7);
  EXPECT_FALSE(controls_->LoadEqualizerPreset(QStringLiteral("Missing")));
  EXPECT_EQ(controls_->EqualizerPresets(), QStringList{QStringLiteral("Rock")});

  // A generator preset beside the effect folders must survive any typed name.
  const QString generator = station_.Path(QStringLiteral("Presets/Generator/Keep.prs"));
  QDir().mkpath(station_.Path(QStringLiteral("Presets/Generator")));
  QFile f(generator);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // The names cover climbing out of the folder, a leading dot, both kinds of slash, an empty and a
  // blank name, and a control character. Saving and deleting must refuse each one themselves, not
  // only the name check.
  for (const QString& name : {QStringLiteral("../Generator/Keep"), QStringLiteral(".hidden"), QStringLiteral("a/b"),
                              QStringLiteral("a\\b"), QString(), QStringLiteral("  "), QStringLiteral("x\ny")}) {
    EXPECT_FALSE(IsUsablePresetName(name)) << name.toStdString();
    EXPECT_FALSE(controls_->SaveEqualizerPreset(name));
    EXPECT_FALSE(controls_->DeleteEffectPreset(DeckEffect::Reverb, name));
  }
  // Deleting is tried through a second effect as well, since the path to the generator preset
  // would resolve the same way from any folder beside it.
  EXPECT_FALSE(controls_->DeleteEffectPreset(DeckEffect::Echo, QStringLiteral("../Generator/Keep")));
  EXPECT_TRUE(QFile::exists(generator));
  EXPECT_TRUE(controls_->DeleteEqualizerPreset(QStringLiteral("Rock")));
  EXPECT_TRUE(controls_->EqualizerPresets().isEmpty());
}

TEST_F(SoundControlsTest, StoredGainsAreClampedToTheSliders) {
  std::array<int, kMaxEqualizerBands> gains{};
  QByteArray bytes(48, '\0');
  // INT_MIN is the value whose negation overflows, so clamping has to compare and not take an
  // absolute value. The results are the slider limits, -10 and 10.
  const int32_t values[2] = {INT_MIN, 40};
  std::memcpy(bytes.data(), values, sizeof values);
  ASSERT_TRUE(GainsFromBytes(bytes, gains));
  EXPECT_EQ(gains[0], -10);
  EXPECT_EQ(gains[1], 10);
  // 48 bytes are twelve 4-byte gains; one byte less is refused outright, not read as eleven gains.
  EXPECT_FALSE(GainsFromBytes(bytes.left(47), gains));
  // A record with a NaN never reaches an effect.
  ReverbParameters reverb;
  QByteArray bad = BytesOfRecord(ReverbParameters{});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Overwrites the second 4-byte field of an otherwise valid record, so the NaN alone is the
  // reason for refusing it.
  std::memcpy(bad.data() + 4, &nan, 4);
  EXPECT_FALSE(RecordFromBytes(bad, reverb));
}

TEST_F(SoundControlsTest, AutoPresetFollowsTheGenreInAnyCaseElseDefault) {
  controls_->SetBandGain(5, 5);
  ASSERT_TRUE(controls_->SaveEqualizerPreset(QStringLiteral("rock")));
  controls_->SetBandGain(5, -5);
  ASSERT_TRUE(controls_->SaveEqualizerPreset(QStringLiteral("Default")));
  // Flattening the bands first means that the 5 below can only come from the loaded preset.
  controls_->ResetEqualizer();
  EXPECT_EQ(controls_->ChooseByGenre(QStringLiteral("Rock")), QStringLiteral("rock"));
  EXPECT_EQ(controls_->BandGain(5), 5);
  EXPECT_EQ(controls_->ChooseByGenre(QStringLiteral("Polka")), QStringLiteral("Default"));
  EXPECT_EQ(controls_->BandGain(5), -5);
  // Without a Default preset the box says "Default" and the equalizer stays as it is.
  ASSERT_TRUE(controls_->DeleteEqualizerPreset(QStringLiteral("Default")));
  // 2 differs from both presets' values, so a stray load of either one would show.
  controls_->SetBandGain(5, 2);
  EXPECT_EQ(controls_->ChooseByGenre(QStringLiteral("Polka")), QStringLiteral("Default"));
  EXPECT_EQ(controls_->BandGain(5), 2);
}

TEST_F(SoundControlsTest, EffectsAttachOnceOnBothDecksAndOffMakesThemDryAtOnce) {
  Start(*a_);
  Start(*b_);
  controls_->SetEffectOn(DeckEffect::Reverb, true);
  controls_->SetEffectOn(DeckEffect::AutoAmp, true);
  // The switches are set first and applied afterwards; the repeated call must find the effects
  // already attached and add nothing.
  controls_->ApplyEffects();
  controls_->ApplyEffects();
  for (TAudioEngine* deck : {a_.get(), b_.get()}) {
    EXPECT_TRUE(EffectAttached(*deck, DeckEffect::Reverb));
    EXPECT_TRUE(EffectAttached(*deck, DeckEffect::AutoAmp));
  }
  // The handle identifies the attached processing, so an equal handle after another apply means it
  // was neither doubled nor replaced.
  const audio::Dsp first = SoundOf(*a_)->Handle(DeckEffect::Reverb);
  controls_->ApplyEffects();
  EXPECT_EQ(SoundOf(*a_)->Handle(DeckEffect::Reverb), first);  // one reverb, not two
  EXPECT_EQ(controls_->AutoAmpText(), QStringLiteral("x1.00"));
  controls_->SetEffectOn(DeckEffect::Reverb, false);
  controls_->SetEffectOn(DeckEffect::AutoAmp, false);
  controls_->ApplyEffects();
  for (TAudioEngine* deck : {a_.get(), b_.get()}) EXPECT_FALSE(EffectAttached(*deck, DeckEffect::Reverb));
  EXPECT_EQ(controls_->AutoAmpText(), QStringLiteral("off"));
}

TEST_F(SoundControlsTest, PanAndTempoOnTheAir) {
  ModuleAudioSettings().fxTempo = true;
  controls_->SetPan(-100);
  Start(*a_);
  const std::vector<float> out = Render(0.5);
  EXPECT_GT(Amplitude(out, 1000, 0.1, 0.5, 0), 0.2);
  EXPECT_LT(Amplitude(out, 1000, 0.1, 0.5, 1), 1e-4);

  // Tempo +10 %: a 4 s tone ends after 4 / 1.1 s.
  controls_->SetPan(0);
  controls_->SetTempo(10);
  a_->Stop();
  Start(*a_);
  // The end is found by rendering 50 ms and running the deck's watcher by hand. At 4 / 1.1 = 3.64
  // s that is about 73 steps; the limit of 200 keeps a deck that never ends from hanging the test.
  int steps = 0;
  while (a_->state == kStatePlay && steps < 200) {
    Render(0.05);
    a_->WatcherTick();
    ++steps;
  }
  EXPECT_NEAR(steps * 0.05, 4.0 / 1.1, 0.15);
  EXPECT_EQ(TempoText(10), QStringLiteral("+10%"));
  EXPECT_EQ(TempoText(-5), QStringLiteral("-5%"));
  // Thousands are cut, not rounded: 1500 gives 1K.
  EXPECT_EQ(BandFrequencyText(1500), QStringLiteral("1K"));
  EXPECT_EQ(BandFrequencyText(800), QStringLiteral("800"));
  EXPECT_EQ(BandValueText(4), QStringLiteral("+4"));
  EXPECT_EQ(BandValueText(0), QStringLiteral("0"));
}

TEST_F(SoundControlsTest, TheAirIsFullScaleAtMostAndAStageGoneWrongIsSilence) {
  Start(*a_);
  a_->amplificationDb = 30;  // 0.25 x 31.6: far past full scale
  std::vector<float> out = Render(0.3);
  float peak = 0;
  for (float x : out) peak = std::max(peak, std::fabs(x));
  // The comparison is exact: the overdriven tone must reach full scale and not pass it.
  EXPECT_EQ(peak, 1.0f);
  // A stage that gives values that are not numbers: silence, never a burst.
  a_->amplificationDb = 0;
  audio::SetDsp(a_->outputChannel,
                [](audio::Dsp, audio::Stream, float* s, int frames, int channels, int, void*) {
                  // One infinite sample in the middle of each block is enough. The check below
                  // expects zeros throughout, so the good samples around it are silenced too.
                  s[frames * channels / 2] = std::numeric_limits<float>::infinity();
                },
                nullptr, 200);
  out = Render(0.3);
  for (float x : out) ASSERT_EQ(x, 0.0f);
}

// `valmora render` takes the profile's equalizer and output gain onto the air.
TEST(SoundOnTheRenderedAir, ProfileEqualizerAndGainChangeTheAirAsTheySay) {
  EnsureApp();
  testsupport::TempStation station;
  IniFile system(station.Path(QStringLiteral("system.ini")));
  system.WriteInteger(QStringLiteral("Equalizer"), QStringLiteral("BandsNum"), 12);
  const int freq[12] = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
  // The keys run from Freq0 to Freq11, which puts 1000 Hz at index 5, the band raised in the
  // profile below.
  for (int i = 0; i < 12; ++i) system.WriteInteger(QStringLiteral("Equalizer"), QStringLiteral("Freq%1").arg(i), freq[i]);
  ASSERT_TRUE(system.Save());
  const QString tone = station.Path(QStringLiteral("Temp/tone.wav"));
  ASSERT_TRUE(testsupport::WriteWav(tone, testsupport::MakeTone({{1.0, 1000, 0.25}}, kRate, 2), kRate, 2, true));
  const QString list = station.Path(QStringLiteral("Temp/list.m3u"));
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{tone, 1, QStringLiteral("tone"), true}}));

  // Writes the profile, renders the playlist to a file and returns the tone's level in dB against
  // its source. The band gain of 6 is stored every time, so the equalizer switch and the output
  // gain are the only differences between runs.
  auto renderWith = [&](bool equalizerOn, int gainDb) {
    IniFile profile(station.Path(QStringLiteral("Profile/Test.prf")));
    std::array<int, kMaxEqualizerBands> gains{};
    gains[5] = 6;
    const QByteArray bytes = BytesOfGains(gains);
    profile.WriteBinary(QStringLiteral("Equalizer"), QStringLiteral("Settings"), bytes.constData(), int(bytes.size()));
    profile.WriteBool(QStringLiteral("Equalizer"), QStringLiteral("On"), equalizerOn);
    profile.WriteInteger(QStringLiteral("Compressor"), QStringLiteral("Gain"), gainDb);
    profile.WriteBool(QStringLiteral("Options"), QStringLiteral("CutSilence"), false);
    EXPECT_TRUE(profile.Save());
    const QString out = station.Path(QStringLiteral("Temp/air.wav"));
    QString error;
    OfflineRenderOptions options;
    options.playlist = list;
    options.out = out;
    options.profileName = QStringLiteral("Test");
    EXPECT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 0) << error.toStdString();
    // The audio layer is released after each render so that the next one does not start on the
    // previous one's device.
    audio::FreeAll();
    // The window from 0.2 to 0.8 s stays clear of both ends of the one-second tone.
    return Decibels(Amplitude(testsupport::ReadWavFloat32(out), 1000, 0.2, 0.8) / 0.25);
  };
  const double flat = renderWith(false, 0);
  EXPECT_NEAR(flat, 0.0, 0.1);
  // Measured against the flat render, so any constant offset of the render path cancels out.
  EXPECT_NEAR(renderWith(true, 0) - flat, 6.0, 0.2);
  EXPECT_NEAR(renderWith(false, 6) - flat, 6.0, 0.2);  // +6 dB doubles the amplitude
  // There is no fixture teardown here, so the process-wide switches are put back by hand for the
  // tests that follow.
  audio::SetOfflineRendering(false);
  SetDeckProcessingFactory(nullptr);
}

}  // namespace
