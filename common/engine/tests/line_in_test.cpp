/*
 * Tests the line input, a deck source that plays a live recording instead of a file. A fake
 * recorder stands in for the sound card, and fake mixers log the writes made to them. The fixture
 * installs factories that hand these fakes out, so a test fills nextRecorder before InitDevice or
 * Init. The tests then follow two paths: sound rendered through the deck with its effects, and the
 * bypass, where the deck renders nothing itself and pause, resume and fade only switch a mute on
 * the station's mixer.
 */
#include <cmath>
#include <deque>

#include "common/audio/audio_stream.h"
#include "common/audio/tests/fake_mixer.h"
#include "common/engine/tests/sound_fixture.h"

namespace {

// A recording that holds what the test put into it, and optionally an endless 1 kHz tone.
class FakeRecorder : public audio::Recorder {
 public:
  int SampleRate() const override { return 44100; }
  int Channels() const override { return 2; }
  size_t Available() const override { return endlessTone ? 4096 : waiting.size(); }
  // Counts are samples, not frames: a stereo frame takes two. The tone branch writes in pairs, so
  // count must be even there, and `frame` carries on between calls so that the sine has no jump
  // where two reads meet. Without the tone, a read gives at most what is waiting, and 0 once that
  // is used up.
  size_t Read(float* samples, size_t count) override {
    if (endlessTone) {
      for (size_t i = 0; i < count; i += 2, ++frame)
        samples[i] = samples[i + 1] = float(0.25 * std::sin(2 * M_PI * 1000.0 * double(frame) / 44100.0));
      return count;
    }
    const size_t n = std::min(count, waiting.size());
    std::copy(waiting.begin(), waiting.begin() + long(n), samples);
    waiting.erase(waiting.begin(), waiting.begin() + long(n));
    return n;
  }
  // Drops queued samples only. It takes no notice of endlessTone, so with an empty queue it
  // returns 0 and the tone's phase does not move.
  size_t Skip(size_t count) override {
    const size_t n = std::min(count, waiting.size());
    waiting.erase(waiting.begin(), waiting.begin() + long(n));
    return n;
  }
  std::deque<float> waiting;
  bool endlessTone = false;
  size_t frame = 0;
};

class LineInTest : public SoundFixture {
 protected:
  // The base SetUp comes first because it resets the module settings: useLineIn set before it
  // would be lost.
  void SetUp() override {
    SoundFixture::SetUp();
    auto mixer = std::make_unique<FakeMixer>(FakeMixer::Typical());
    // Kept as a plain pointer because ownership moves to SetStationMixer on the next line; the
    // tests read the writes through it.
    stationMixer = mixer.get();
    SetStationMixer(std::move(mixer));
    SetMicrophoneLine({0, 1});  // speakers / "Line"
    inputMixer = std::make_shared<FakeMixer>(FakeMixer::Typical());
    // Moves the recorder out, so each one serves a single opening. A second opening, or a test
    // that sets none, gets null, which means no recording device.
    SetLineInRecording([this](int) -> std::unique_ptr<audio::Recorder> { return std::move(nextRecorder); },
                       [this](int) -> std::unique_ptr<audio::SoundCardMixer> {
                         return std::make_unique<SharedMixer>(inputMixer);
                       });
    TVxLineIn::Install();
    ModuleAudioSettings().useLineIn = true;
  }
  // The factories hold `this`, so they are cleared before the fixture goes, but only after the
  // base has released the deck and the line input made through them.
  void TearDown() override {
    SoundFixture::TearDown();
    SetLineInRecording({}, {});
  }

  // Hands the test's mixer to the line input, which owns and frees what the factory gives.
  class SharedMixer : public audio::SoundCardMixer {
   public:
    explicit SharedMixer(std::shared_ptr<FakeMixer> mixer) : mixer_(std::move(mixer)) {}
    QString ProductName() const override { return mixer_->ProductName(); }
    int DestinationCount() const override { return mixer_->DestinationCount(); }
    int DestinationType(int d) const override { return mixer_->DestinationType(d); }
    QString DestinationName(int d) const override { return mixer_->DestinationName(d); }
    int SourceCount(int d) const override { return mixer_->SourceCount(d); }
    QString SourceName(int d, int s) const override { return mixer_->SourceName(d, s); }
    bool ReadLine(int d, int s, audio::MixerLineState* state) override { return mixer_->ReadLine(d, s, state); }
    bool WriteLine(int d, int s, int l, int r, int m) override { return mixer_->WriteLine(d, s, l, r, m); }

   private:
    std::shared_ptr<FakeMixer> mixer_;
  };

  bool LineMuted(int destination, int source) {
    audio::MixerLineState state;
    EXPECT_TRUE(stationMixer->ReadLine(destination, source, &state));
    return state.mute;
  }

  FakeMixer* stationMixer = nullptr;
  // Shared with each SharedMixer, so the logged writes can still be read after a line input has
  // freed its own mixer.
  std::shared_ptr<FakeMixer> inputMixer;
  std::unique_ptr<audio::Recorder> nextRecorder;
};

TEST_F(LineInTest, WithoutARecordingDeviceTheLineInputPlaysSilenceAndNeverEnds) {
  deck->mixThresholdMs = 5000;
  deck->fadeThresholdMs = 3000;
  deck->InitDevice(1);
  ASSERT_NE(TheLineInput(), nullptr);
  EXPECT_FALSE(TheLineInput()->RecordingStarted());
  EXPECT_TRUE(TheLineInput()->UseEffects());

  // The folder and the capitals show that the row is recognised by its bare file name, whatever
  // the case.
  deck->Play("/any/folder/LINE.IN", true);
  deck->Resume();
  EXPECT_TRUE(deck->isLineInput);
  EXPECT_EQ(deck->state, kStatePlay);
  EXPECT_EQ(deck->lengthMs, 5999999);
  EXPECT_EQ(deck->lastError, 0);
  audio::StreamInfo info;
  ASSERT_TRUE(audio::GetInfo(deck->outputChannel, &info));
  EXPECT_TRUE(info.user);

  const std::vector<float> out = Render(3.0);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0.0f);
  // The position stays at 0 while sound is rendered, so the remaining time does not shrink towards
  // the mix and fade thresholds set above, and no cue or end is reported.
  EXPECT_EQ(deck->GetPosition(), 0);
  EXPECT_EQ(deck->state, kStatePlay);
  EXPECT_TRUE(owner.events.empty());
}

TEST_F(LineInTest, WithEffectsTheDecksAmplificationAndEqualizerShapeTheInput) {
  auto recorder = std::make_unique<FakeRecorder>();
  recorder->endlessTone = true;
  nextRecorder = std::move(recorder);
  deck->InitDevice(1);
  ASSERT_TRUE(TheLineInput()->RecordingStarted());
  deck->Play("line.in", true);
  deck->Resume();
  std::vector<float> out = Render(0.5);
  // The first 0.2 s of each rendering is left out, so that what happens at its start does not
  // count.
  EXPECT_NEAR(Amplitude(out, 1000, 0.2, 0.5), 0.25, 0.01);

  deck->amplificationDb = 6;
  SetBandGain(*deck, 5, 4);  // the 1 kHz band
  out = Render(0.5);
  // 6 dB of amplification and 4 dB from the band add up to 10 dB, about 3.16 times: 0.25 becomes
  // roughly 0.79, still below full scale.
  EXPECT_NEAR(signal_measure::Decibels(Amplitude(out, 1000, 0.2, 0.5) / 0.25), 10.0, 0.3);
  EXPECT_EQ(deck->GetPosition(), 0);
}

TEST_F(LineInTest, AudioRecordedWhileNothingPlayedIsDroppedSoTheInputIsLive) {
  auto recorder = std::make_unique<FakeRecorder>();
  FakeRecorder* fake = recorder.get();
  nextRecorder = std::move(recorder);
  deck->InitDevice(1);
  fake->waiting.assign(size_t(kRate) * 2, 0.5f);  // a second of old audio
  deck->Play("line.in", true);
  // 44100 frames of 2 samples of 4 bytes: 352800 bytes, the whole second put in above.
  EXPECT_EQ(static_cast<TVxLineIn*>(TheLineInput())->BytesAvailable(), kRate * 2 * 4);
  EXPECT_TRUE(fake->waiting.empty());
  deck->Resume();
  const std::vector<float> out = Render(0.2);
  // The old audio is a constant +0.5, so any of it that got through would show in the maximum.
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
}

TEST_F(LineInTest, WithoutUseLineInALineInputRowDoesNothing) {
  ModuleAudioSettings().useLineIn = false;
  deck->InitDevice(1);
  deck->Play("line.in", false);
  EXPECT_EQ(deck->state, kStateStop);
  EXPECT_EQ(deck->outputChannel, audio::Stream::None);
}

struct BypassCase {
  const char* name;
  MixerLine line;
  bool selector;  // the line's mute is a selector: "selected" is audible
};

class LineInBypassTest : public LineInTest, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(LineInBypassTest, PauseResumeAndFadeSwitchTheMixerLineOnly) {
  const BypassCase c = GetParam();
  SetMicrophoneLine(c.line);
  ModuleAudioSettings().noLineFx = true;
  deck->fadeOutMs = 3000;
  deck->InitDevice(1);
  ASSERT_FALSE(TheLineInput()->UseEffects());
  // A plain line is heard when its mute is off, a selector when its mute is on; comparing the mute
  // with `selector` covers both. For {1, 1}, mute on equals selector true, so it is audible.
  const auto audible = [&] { return LineMuted(c.line.destination, c.line.source) == c.selector; };

  deck->Play("line.in", true);
  EXPECT_EQ(deck->outputChannel, kLineInputPlaceholder);
  EXPECT_EQ(deck->lastError, 0);
  deck->Resume();
  EXPECT_TRUE(audible());
  deck->Pause();
  EXPECT_FALSE(audible());
  deck->Resume();
  EXPECT_TRUE(audible());
  deck->FadeOut();  // at once, no slide
  EXPECT_FALSE(audible());
  // The fade has already silenced the line; it is switched on again so that the check after Stop
  // shows what Stop does.
  deck->Resume();
  deck->Stop();
  EXPECT_FALSE(audible());

  for (const FakeMixer::Write& write : stationMixer->writes) {
    EXPECT_EQ(write.destination, c.line.destination);
    EXPECT_EQ(write.source, c.line.source);
    EXPECT_EQ(write.left, -1);  // volumes are left as they are
    EXPECT_EQ(write.right, -1);
  }
  // The watcher leaves a bypassing line input alone.
  Render(0.2);
  EXPECT_TRUE(owner.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, LineInBypassTest,
                         ::testing::Values(BypassCase{"SpeakersLine", {0, 1}, false},
                                           BypassCase{"RecordingSelector", {1, 1}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting from a recSrc of -2, Init looks for the input by name and stores its index in the
// setting.
TEST_F(LineInTest, InitFindsTheLineInputAndSelectsOnlyIt) {
  nextRecorder = std::make_unique<FakeRecorder>();
  ModuleAudioSettings().recSrc = -2;
  TVxLineIn lineIn;
  lineIn.Init();
  EXPECT_TRUE(lineIn.RecordingStarted());
  EXPECT_EQ(ModuleAudioSettings().recSrc, 1);  // "Line" of the recording destination
  // A write is destination, source, left, right, mute, with -1 for a value left alone. Both
  // recording inputs are deselected first, then input 1 is selected with mute 1, so no two are
  // selected at once.
  EXPECT_EQ(inputMixer->writes, (std::vector<FakeMixer::Write>{{1, 0, -1, -1, 0}, {1, 1, -1, -1, 0}, {1, 1, -1, -1, 1}}));
  EXPECT_EQ(lineIn.InputSetting(), 45000);

  // No input named like a line input: input 0.
  inputMixer->destinations[1].lines[1].name = "Aux";
  inputMixer->writes.clear();
  // The first Init stored 1 here and used up the recorder, so both are set again for the second
  // search.
  ModuleAudioSettings().recSrc = -2;
  nextRecorder = std::make_unique<FakeRecorder>();
  TVxLineIn other;
  other.Init();
  EXPECT_EQ(ModuleAudioSettings().recSrc, 0);
  EXPECT_EQ(inputMixer->writes.back(), (FakeMixer::Write{1, 0, -1, -1, 1}));
}

TEST_F(LineInTest, MixerVolumeSetsBothSidesWithinTheMixersRange) {
  // Works out to 1000 * 65536 / 1000 = 65536, one more than the mixer's highest volume, so 65535
  // is written; 300 is in range and passes unchanged. Both go to line {0, 1}, the microphone line
  // set in SetUp.
  SetMixerVolume(((999 + 1) * 65536) / 1000);  // the top of the master volume control
  SetMixerVolume(300);
  EXPECT_EQ(stationMixer->writes, (std::vector<FakeMixer::Write>{{0, 1, 65535, 65535, -1}, {0, 1, 300, 300, -1}}));
  EXPECT_TRUE(LineMuted(0, 1));  // the mute is left alone
}

}  // namespace
