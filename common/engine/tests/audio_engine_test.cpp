// The deck in simulated time on the offline device: cues and their order, ends (early ones too),
// cut silence, fades and the watcher, amplification, tempo, the line input, settings and texts.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/file_length.h"
#include "common/audio/tests/audio_test_files.h"
#include "common/engine/audio_engine.h"
#include "common/engine/track_measure.h"
#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"

using audiotest::kRate;
using testsupport::ToneSegment;

namespace {

struct Event {
  int message;
  int cue;
  double seconds;
  int64_t sample = -1;  // SegueSample() inside the notification
  bool operator==(const Event& o) const { return message == o.message && cue == o.cue; }
};

class Owner : public AudioEngineOwner {
 public:
  void EngineEnded(TAudioEngine* deck) override {
    events.push_back({kEngineEndedMessage, 0, now, SegueSample()});
    if (onEnded) onEnded(deck);
  }
  void EngineCue(TAudioEngine* deck, int cue) override {
    events.push_back({kEngineCueMessage, cue, now, SegueSample()});
    if (onCue) onCue(deck, cue);
  }
  void EngineLengthKnown(TAudioEngine*) override { ++lengthsKnown; }
  std::vector<Event> events;
  int lengthsKnown = 0;
  std::function<void(TAudioEngine*)> onEnded;
  std::function<void(TAudioEngine*, int)> onCue;
  double now = 0;
};

constexpr int kStep = kRate / 20;  // the watcher's 50 ms

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ModuleAudioSettings();
    ModuleAudioSettings() = AudioSettings{};
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(audio::DeviceInit(1, kRate));
    deck = std::make_unique<TAudioEngine>(&owner);
  }
  void TearDown() override {
    TrackMeasurer::Instance().Hold(false);  // a test that failed while holding it
    deck.reset();
    SetLineInput(nullptr);
    audio::FreeAll();
    audio::SetOfflineRendering(false);
    ModuleAudioSettings() = saved_;
  }
  QString Tone(const QString& name, const std::vector<ToneSegment>& segments, int channels = 2) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone(segments, kRate, channels), kRate, channels, true));
    return path;
  }
  // Renders in the watcher's steps, ticking it after each, as the program's timer would.
  std::vector<float> Render(double seconds) {
    std::vector<float> out;
    std::vector<float> block(static_cast<size_t>(kStep) * 2);
    for (int i = 0; i < static_cast<int>(seconds * 20 + 0.5); ++i) {
      audio::Render(kStep, block.data());
      out.insert(out.end(), block.begin(), block.end());
      owner.now += 0.05;
      deck->WatcherTick();
    }
    return out;
  }
  void PlayNow(const QString& path) {
    deck->Play(path, true);
    ASSERT_EQ(deck->state, kStatePause) << deck->lastError;
    deck->Resume();
  }
  static double Amplitude(const std::vector<float>& out, double hz, double from, double to) {
    return audiotest::ToneAmplitude(out, hz, static_cast<size_t>(from * kRate), static_cast<size_t>(to * kRate));
  }

  Owner owner;
  std::unique_ptr<TAudioEngine> deck;
  QTemporaryDir dir;

 private:
  AudioSettings saved_;
};

TEST_F(Engine, CuesComeInTheOrderOfTheirThresholdsAndEndOnlyWithoutAMixCue) {
  const QString path = Tone("three.wav", {{3.0, 440, 0.5}});
  const Event ended{kEngineEndedMessage, 0, 0}, mix{kEngineCueMessage, 1, 0}, fade{kEngineCueMessage, 2, 0};
  const struct {
    float mixMs, fadeMs;
    std::vector<Event> expected;
    std::vector<double> at;
  } cases[] = {
      {1000, 500, {mix, fade}, {2.0, 2.5}},
      {500, 1000, {fade, mix}, {2.0, 2.5}},
      // Mix threshold 0: the end is EngineEnded, and EngineCue 2 fires at the end even at 0.
      {0, 0, {ended, fade}, {3.0, 3.0}},
      {0, 700, {fade, ended}, {2.3, 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mixMs << "/" << c.fadeMs);
    owner.events.clear();
    owner.now = 0;
    deck->mixThresholdMs = c.mixMs;
    deck->fadeThresholdMs = c.fadeMs;
    PlayNow(path);
    EXPECT_EQ(deck->lengthMs, 3000);
    Render(3.5);
    ASSERT_EQ(owner.events, c.expected);
    for (size_t i = 0; i < c.at.size(); ++i) EXPECT_NEAR(owner.events[i].seconds, c.at[i], 0.051) << i;
    EXPECT_EQ(deck->state, kStateEnd);
    EXPECT_EQ(deck->GetPosition(), 0);
  }
}

// A deck whose owner schedules raises each point at the tick before it, with the point's exact
// sample, in the same order and with the same once-flags; an end raised ahead is reached later.
TEST_F(Engine, ScheduledCuesComeAheadWithTheirExactSampleInTheSameOrder) {
  const QString path = Tone("three.wav", {{3.0, 440, 0.5}});
  const Event ended{kEngineEndedMessage, 0, 0}, mix{kEngineCueMessage, 1, 0}, fade{kEngineCueMessage, 2, 0};
  const struct {
    float mixMs, fadeMs;
    std::vector<Event> expected;
    std::vector<double> pointSeconds;
  } cases[] = {
      {1000, 500, {mix, fade}, {2.0, 2.5}},
      {500, 1000, {fade, mix}, {2.0, 2.5}},
      {0, 0, {ended, fade}, {3.0, 3.0}},
      {0, 700, {fade, ended}, {2.3, 3.0}},
      // Shorter than its mix point: the point is its start, mixed already at the first tick, so
      // the sample is the next one mixed.
      {5000, 0, {mix, fade}, {0.05, 3.0}},
  };
  deck->scheduleCues = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mixMs << "/" << c.fadeMs);
    owner.events.clear();
    owner.now = 0;
    deck->mixThresholdMs = c.mixMs;
    deck->fadeThresholdMs = c.fadeMs;
    const int64_t start = audio::RenderedFrames();
    PlayNow(path);
    int32_t stateAtEnded = 0;
    owner.onEnded = [&](TAudioEngine* d) { stateAtEnded = d->state; };
    Render(3.5);
    owner.onEnded = nullptr;
    ASSERT_EQ(owner.events, c.expected);
    for (size_t i = 0; i < c.pointSeconds.size(); ++i) {
      // A fade at the very end waits for the DSPs' tail of the track.
      const bool fadeAtEnd = owner.events[i].cue == kCueFadePoint && c.fadeMs == 0;
      const int64_t point = start + static_cast<int64_t>(std::llround(c.pointSeconds[i] * kRate)) +
                            (fadeAtEnd ? audio::kDspTailFrames : 0);
      EXPECT_EQ(owner.events[i].sample, point) << i;
      // Raised at a tick that rendered up to at most the look-ahead before the point.
      const int64_t raisedAt = start + static_cast<int64_t>(std::llround(owner.events[i].seconds * kRate));
      EXPECT_LE(raisedAt, point) << i;  // never after the point
      EXPECT_GT(raisedAt + kCueLookAheadMs * kRate / 1000, point) << i;
    }
    if (c.mixMs == 0) {
      EXPECT_EQ(stateAtEnded, kStatePlay);  // the end itself comes later
    }
    EXPECT_EQ(deck->state, kStateEnd);
  }
}

// What the owner does inside a scheduled notification happens on its sample: a fade there begins
// on it, and a Stop of the notifying deck takes effect there, not at the tick before.
TEST_F(Engine, FadesAndStopsInsideAScheduledNotificationLandOnItsSample) {
  deck->scheduleCues = true;
  deck->mixThresholdMs = 0;
  deck->fadeThresholdMs = 1000;
  deck->fadeOutMs = 400;
  bool stopInstead = false;
  owner.onCue = [&](TAudioEngine* d, int cue) {
    if (cue != kCueFadePoint) return;
    if (stopInstead) d->Stop();
    else d->FadeOut();
  };
  const struct {
    bool stop;
    double silentFrom;  // seconds of the track: the fade's end, or the stop
  } cases[] = {{false, 2.4}, {true, 2.0}};
  // A constant: the sample where the fade begins, or the sound ends, can be read off directly.
  const QString dc = dir.filePath("dc.wav");
  ASSERT_TRUE(testsupport::WriteWav(dc, std::vector<float>(3 * kRate * 2, 0.5f), kRate, 2, true));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop ? "stop" : "fade");
    stopInstead = c.stop;
    PlayNow(dc);
    const std::vector<float> out = Render(3.0);
    const size_t point = static_cast<size_t>(2.0 * kRate);
    EXPECT_FLOAT_EQ(out[2 * (point - 1)], out[0]);
    if (!c.stop) {
      EXPECT_LT(out[2 * (point + 100)], out[0]);
    }
    EXPECT_NE(out[2 * (static_cast<size_t>(c.silentFrom * kRate) - 50)], 0.0f);
    EXPECT_EQ(out[2 * static_cast<size_t>(c.silentFrom * kRate) + 2], 0.0f);
    EXPECT_EQ(deck->state, kStateStop);
  }
}

TEST_F(Engine, ATrackShorterThanItsMixThresholdCuesOnTheFirstTick) {
  deck->mixThresholdMs = 5000;
  PlayNow(Tone("short.wav", {{1.0, 440, 0.5}}));
  Render(0.05);
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_EQ(owner.events[0].cue, kCueMixPoint);
  EXPECT_NEAR(owner.events[0].seconds, 0.05, 1e-9);
}

TEST_F(Engine, ADecoderThatEndsEarlyEndsWithEngineEnded) {
  VALMORA_REQUIRE_TOOL("ffmpeg");
  // A FLAC file of 4 s, cut to about 1.3 s while it plays (as a file on a share that goes away):
  // the length was measured on the whole file, the data ends early.
  const QString wav = audiotest::MakeFile(dir.path(), "cut", {{4.0, 440, 0.5}}, audiotest::Format::Wav);
  const QString path = dir.filePath("cut.flac");
  ASSERT_TRUE(testsupport::FfmpegEncode(wav, path));
  deck->mixThresholdMs = 500;
  PlayNow(path);
  EXPECT_EQ(deck->lengthMs, 4000);
  QFile file(path);
  ASSERT_TRUE(file.resize(file.size() * 3 / 8));
  const std::vector<float> out = Render(2.5);
  ASSERT_FALSE(owner.events.empty());
  EXPECT_EQ(owner.events[0], (Event{kEngineEndedMessage, 0, 0}));
  const size_t lastSound = out.size() / 2 - audiotest::Onset(std::vector<float>(out.rbegin(), out.rend()), 0.01f);
  EXPECT_LT(owner.events[0].seconds, 2.0);
  EXPECT_NEAR(owner.events[0].seconds, static_cast<double>(lastSound) / kRate, 0.051);
  EXPECT_EQ(deck->state, kStateEnd);
}

// Files whose length only decoding tells start at once on their estimate (the worker is held, so
// Play cannot have waited for it); the measurement then gives the exact length and silence end,
// and the points are those of the same file started on its measured length.
TEST_F(Engine, AFileOnlyDecodingMeasuresStartsOnItsEstimateAndIsMeasuredAside) {
  VALMORA_REQUIRE_TOOL("ffmpeg");
  // 0.3 s silence, 3 s tone, 1 s silence: as AAC in MP4 (priming, an edit list) and as a FLAC
  // whose last part is lost (its header still promises the whole file).
  const QString wav = audiotest::MakeFile(dir.path(), "src", {{0.3, 0, 0}, {3.0, 440, 0.5}, {1.0, 0, 0}}, audiotest::Format::Wav);
  const QString m4a = dir.filePath("aac.m4a");
  ASSERT_TRUE(testsupport::FfmpegEncode(wav, m4a, {"-c:a", "aac", "-b:a", "128k"}));
  const QString longWav = audiotest::MakeFile(dir.path(), "long", {{0.3, 0, 0}, {7.7, 440, 0.5}}, audiotest::Format::Wav);
  const QString flac = dir.filePath("cut.flac");
  ASSERT_TRUE(testsupport::FfmpegEncode(longWav, flac));
  {
    QFile file(flac);
    ASSERT_TRUE(file.resize(file.size() / 2));
  }
  deck->cutSilence = true;
  deck->silenceThreshold = SilenceThresholdFromSetting(50);
  deck->scheduleCues = true;
  deck->mixThresholdMs = 1000;
  deck->fadeThresholdMs = 500;
  for (const QString& path : {m4a, flac}) {
    SCOPED_TRACE(path.toStdString());
    owner.events.clear();
    owner.lengthsKnown = 0;
    TrackMeasurer::Instance().Hold(true);
    int64_t start = audio::RenderedFrames();
    PlayNow(path);
    EXPECT_FALSE(deck->LengthExact());
    EXPECT_NEAR(deck->silenceStartSeconds, 0.3, 0.03);  // the head is cut from the start
    EXPECT_EQ(deck->silenceTailSeconds, 0.0f);
    if (path == flac) {
      EXPECT_NEAR(deck->lengthMs, 8000, 1);  // the header's promise
    }
    Render(0.5);
    EXPECT_EQ(owner.lengthsKnown, 0);
    TrackMeasurer::Instance().Hold(false);
    deck->WaitForExactLength();
    EXPECT_TRUE(deck->LengthExact());
    EXPECT_EQ(owner.lengthsKnown, 1);
    EXPECT_EQ(deck->lengthMs, static_cast<int32_t>(FileLengthMs(path)));
    SilenceInfo analysed;
    deck->AnalyzeSilence(analysed);
    EXPECT_EQ(deck->silenceTailBytes, analysed.tailBytes);
    EXPECT_EQ(deck->silenceStartBytes, analysed.startBytes);
    Render(deck->lengthMs / 1000.0);
    ASSERT_EQ(owner.events.size(), 2u);
    std::vector<int64_t> measuredAside;
    for (const Event& e : owner.events) measuredAside.push_back(e.sample - start);

    // The same file again: measured now, so it starts on its exact length.
    owner.events.clear();
    start = audio::RenderedFrames();
    PlayNow(path);
    EXPECT_TRUE(deck->LengthExact());
    Render(deck->lengthMs / 1000.0 + 0.2);
    ASSERT_EQ(owner.events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(owner.events[i].sample - start, measuredAside[i]) << i;
    EXPECT_EQ(owner.lengthsKnown, 1);
  }

  // Files whose length is known but where a seek decodes from the start: one measured already
  // (as adding it to a list measures it) and a chained Ogg file. The length is exact from the
  // start; the silence end (its scan seeks near the end) is found aside.
  const QString copy = dir.filePath("copy.m4a");
  ASSERT_TRUE(QFile::copy(m4a, copy));
  FileLengthMs(copy);
  const QString first = dir.filePath("first.ogg"), second = dir.filePath("second.ogg"), chained = dir.filePath("chained.ogg");
  ASSERT_TRUE(testsupport::FfmpegEncode(wav, first, {"-c:a", "libvorbis"}));
  ASSERT_TRUE(testsupport::FfmpegEncode(wav, second, {"-c:a", "libvorbis"}));
  {
    QFile out(chained), a(first), b(second);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    out.write(a.readAll() + b.readAll());
  }
  for (const QString& path : {copy, chained}) {
    SCOPED_TRACE(path.toStdString());
    TrackMeasurer::Instance().Hold(true);
    PlayNow(path);
    EXPECT_FALSE(deck->LengthExact());
    EXPECT_EQ(deck->lengthMs, static_cast<int32_t>(FileLengthMs(path)));
    EXPECT_EQ(deck->silenceTailBytes, 0);
    TrackMeasurer::Instance().Hold(false);
    deck->WaitForExactLength();
    SilenceInfo analysed;
    deck->AnalyzeSilence(analysed);
    EXPECT_GT(analysed.tailBytes, 0);
    EXPECT_EQ(deck->silenceTailBytes, analysed.tailBytes);
    EXPECT_EQ(deck->lengthMs, static_cast<int32_t>(FileLengthMs(path)));
  }
}

// A measurement that has not come when the data ends: the end of the data ends the track (the
// header's length is never taken for the end), and a stopped deck's waiting job is dropped.
TEST_F(Engine, TheEndOfTheDataEndsATrackWhoseMeasurementIsLate) {
  VALMORA_REQUIRE_TOOL("ffmpeg");
  const QString wav = audiotest::MakeFile(dir.path(), "src", {{8.0, 440, 0.5}}, audiotest::Format::Wav);
  const QString flac = dir.filePath("cut.flac");
  ASSERT_TRUE(testsupport::FfmpegEncode(wav, flac));
  {
    QFile file(flac);
    ASSERT_TRUE(file.resize(file.size() * 3 / 8));
  }
  TrackMeasurer::Instance().Hold(true);
  deck->mixThresholdMs = 0;
  PlayNow(flac);
  EXPECT_FALSE(deck->LengthExact());
  const std::vector<float> out = Render(4.0);
  ASSERT_EQ(owner.events.size(), 2u);
  EXPECT_EQ(owner.events[0], (Event{kEngineEndedMessage, 0, 0}));
  const size_t lastSound = out.size() / 2 - audiotest::Onset(std::vector<float>(out.rbegin(), out.rend()), 0.01f);
  EXPECT_NEAR(owner.events[0].seconds, static_cast<double>(lastSound) / kRate, 0.051);
  EXPECT_EQ(deck->state, kStateEnd);
  EXPECT_FALSE(deck->LengthExact());
  deck->Stop();
  EXPECT_EQ(TrackMeasurer::Instance().Pending(), 0);
  TrackMeasurer::Instance().Hold(false);
}

TEST_F(Engine, CutSilenceStartsAtTheSoundAndEndsBeforeTheSilentTail) {
  const QString path = Tone("padded.wav", {{1.0, 0, 0}, {2.0, 440, 0.5}, {1.5, 0, 0}});
  deck->cutSilence = true;
  PlayNow(path);
  EXPECT_NEAR(deck->silenceStartSeconds, 1.0, 0.001);
  EXPECT_NEAR(deck->silenceTailSeconds, 1.5, 0.001);
  EXPECT_NEAR(deck->GetPosition(), 1000, 1);
  const std::vector<float> out = Render(2.5);
  EXPECT_LT(audiotest::Onset(out, 0.01f), static_cast<size_t>(kRate / 1000));  // sound from the first ms
  ASSERT_EQ(owner.events.size(), 2u);
  EXPECT_EQ(owner.events[0].message, kEngineEndedMessage);
  EXPECT_NEAR(owner.events[0].seconds, 2.0, 0.051);
}

TEST_F(Engine, AnalyzeSilenceLooksAtTheWholeTail) {
  deck->silenceThreshold = SilenceThresholdFromSetting(50);
  const struct {
    const char* name;
    std::vector<ToneSegment> segments;
    double start, tail;
  } cases[] = {
      // Loud to its very last sample: nothing may be cut (windows with gaps would cut ~0.14 s).
      {"loud-end", {{0.5, 0, 0}, {2.0, 440, 0.5}}, 0.5, 0.0},
      {"silent-tail", {{2.0, 440, 0.5}, {1.5, 0, 0}}, 0.0, 1.5},
      // Below half the threshold counts as silence.
      {"quiet-tail", {{1.0, 440, 0.5}, {1.0, 440, 0.02}}, 0.0, 1.0},
      // A short burst at the end after a long silence.
      {"late-burst", {{2.0, 0, 0}, {0.05, 440, 0.5}}, 2.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deck->fileName = Tone(QString(c.name) + ".wav", c.segments);
    SilenceInfo info;
    deck->AnalyzeSilence(info);
    EXPECT_NEAR(info.startSeconds, c.start, 0.001);
    EXPECT_NEAR(info.tailSeconds, c.tail, 0.001);
    if (c.tail == 0.0) {
      EXPECT_LE(info.tailBytes, 8 * 23);  // at most the end of one sine half-wave
    }
  }
  // Entirely below the threshold: the head runs to the end and nothing is left for the tail.
  deck->fileName = Tone("silent.wav", {{1.0, 440, 0.01}});
  SilenceInfo info;
  deck->AnalyzeSilence(info);
  EXPECT_EQ(info.startBytes, info.totalBytes);
  EXPECT_EQ(info.totalBytes, kRate * 8);
  EXPECT_EQ(info.tailBytes, 0);
  deck->fileName = dir.filePath("missing.wav");
  deck->AnalyzeSilence(info);
  EXPECT_EQ(info.totalBytes, 0);
  EXPECT_EQ(info.startSeconds, 0.0f);
}

TEST_F(Engine, AFadeToSilenceEndsWithTheWatcherStoppingTheDeck) {
  PlayNow(Tone("long.wav", {{4.0, 440, 0.5}}));
  Render(1.0);
  deck->fadeOutMs = 500;
  deck->FadeOut();
  EXPECT_TRUE(deck->IsFadingVolume());
  EXPECT_EQ(deck->state, kStatePlay);  // a fade does not change the state
  const std::vector<float> out = Render(1.0);
  EXPECT_NEAR(Amplitude(out, 440, 0.2, 0.3), 0.5 * 0.5, 0.03);  // halfway down at 250 ms
  EXPECT_LT(audiotest::Peak(out, static_cast<size_t>(0.5 * kRate), out.size() / 2), 1e-6f);
  EXPECT_EQ(deck->state, kStateStop);
  EXPECT_EQ(deck->outputChannel, audio::Stream::None);
  EXPECT_FALSE(deck->fadingOut);
}

TEST_F(Engine, SetVolumeCancelsASlide) {
  deck->Play(Tone("long.wav", {{4.0, 440, 0.5}}), true);
  deck->SetVolume(0);
  deck->FadeIn(1000);
  deck->Resume();
  Render(0.3);
  EXPECT_TRUE(deck->IsFadingVolume());
  deck->SetVolume(60);
  EXPECT_FALSE(deck->IsFadingVolume());
  EXPECT_EQ(deck->GetVolume(), 60);
  std::vector<float> out = Render(1.0);
  EXPECT_NEAR(Amplitude(out, 440, 0.0, 1.0), 0.3, 0.002);
  EXPECT_EQ(deck->state, kStatePlay);
  // During a fade-out the fading flag stays: once SetVolume has ended the slide, the watcher
  // stops the deck at its next tick.
  deck->fadeOutMs = 2000;
  deck->FadeOut();
  Render(0.1);
  deck->SetVolume(80);
  EXPECT_FALSE(deck->IsFadingVolume());
  Render(0.05);
  EXPECT_EQ(deck->state, kStateStop);
}

TEST_F(Engine, AmplificationMultipliesByTheTableClampedToItsEnds) {
  const QString path = Tone("quiet.wav", {{2.0, 1000, 0.01}});
  const struct {
    int db;
    double gain;
  } cases[] = {{0, 1.0}, {6, 1.9953}, {-6, 0.50119}, {40, 31.623}, {-50, 0.031623}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    PlayNow(path);
    deck->amplificationDb = c.db;
    const std::vector<float> out = Render(0.2);
    EXPECT_NEAR(Amplitude(out, 1000, 0.05, 0.2) / 0.01, c.gain, c.gain * 0.002);
  }
  EXPECT_EQ(AmplificationGain(31), AmpTable()[60]);
  EXPECT_EQ(AmplificationGain(-31), AmpTable()[0]);
  EXPECT_DOUBLE_EQ(AmpTable()[30], 1.0);
}

TEST_F(Engine, TempoPlusTenPercentShortensPlaybackByOnePointOne) {
  ModuleAudioSettings().fxTempo = true;
  deck->SetTempo(10);  // stored and re-applied by Play
  PlayNow(Tone("tempo.wav", {{3.0, 440, 0.5}}));
  EXPECT_TRUE([&] {
    audio::StreamInfo info;
    return audio::GetInfo(deck->outputChannel, &info) && info.tempo;
  }());
  EXPECT_EQ(deck->rate, kRate);
  EXPECT_EQ(deck->lengthMs, 3000);
  const std::vector<float> out = Render(3.5);
  ASSERT_FALSE(owner.events.empty());
  EXPECT_EQ(owner.events[0].message, kEngineEndedMessage);
  EXPECT_NEAR(owner.events[0].seconds, 3.0 / 1.1, 0.06);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(out, kRate / 2, kRate * 2), 440, 3);
}

TEST_F(Engine, AFileThatCannotBeOpenedLeavesTheDeckStoppedWithTheCode) {
  deck->Play(dir.filePath("nothing.mp3"), true);
  EXPECT_EQ(deck->state, kStateStop);
  EXPECT_EQ(deck->lastError, static_cast<int32_t>(audio::Error::FileOpen));
  EXPECT_EQ(deck->GetPosition(), 0);
  Render(0.1);
  EXPECT_TRUE(owner.events.empty());
}

TEST_F(Engine, AnEndedHandlerMayStartTheNextTrackOnTheSameDeck) {
  const QString first = Tone("a.wav", {{0.5, 440, 0.5}});
  const QString second = Tone("b.wav", {{1.0, 880, 0.5}});
  owner.onEnded = [&](TAudioEngine* d) {
    if (d->fileName == first) {
      d->Play(second, true);
      d->Resume();
    }
  };
  PlayNow(first);
  const std::vector<float> out = Render(2.0);
  // The new track gets no cue of the old one's tick: its own end, then its own fade cue.
  ASSERT_EQ(owner.events.size(), 3u);
  EXPECT_NEAR(owner.events[1].seconds, 1.5, 0.051);
  EXPECT_EQ(owner.events[2].cue, kCueFadePoint);
  EXPECT_NEAR(Amplitude(out, 880, 0.6, 1.4), 0.5, 0.01);
}

// ---- Line input ----

class FakeLineInput : public LineInputSource {
 public:
  explicit FakeLineInput(bool effects) : effects_(effects) {}
  void Init() override { calls.push_back("Init"); }
  bool RecordingStarted() const override { return true; }
  void SetUseEffects(bool useEffects) override { effects_ = useEffects; }
  bool UseEffects() const override { return effects_; }
  audio::Stream OpenChannel() override {
    calls.push_back("Open");
    channel_ = effects_ ? audio::StreamCreateUser(kRate, 2, 0, &Constant, nullptr) : kLineInputPlaceholder;
    return channel_;
  }
  audio::Stream Channel() const override { return channel_; }
  void Start() override {
    calls.push_back("Start");
    if (effects_) audio::Play(channel_);
  }
  void Stop() override { calls.push_back("Stop"); }
  void SetSpeakerFlags(int32_t) override {}
  std::vector<std::string> calls;

 private:
  static int Constant(audio::Stream, float* samples, int frames, void*) {
    std::fill(samples, samples + 2 * frames, 0.25f);
    return frames;
  }
  bool effects_;
  audio::Stream channel_ = kLineInputPlaceholder;
};

TEST_F(Engine, LineInIsTheLineInputOnlyWhenAllowed) {
  deck->Play("/some/folder/LINE.IN", false);
  EXPECT_TRUE(deck->isLineInput);
  EXPECT_EQ(deck->state, kStateStop);
  EXPECT_EQ(deck->outputChannel, audio::Stream::None);

  ModuleAudioSettings().useLineIn = true;
  auto owned = std::make_unique<FakeLineInput>(true);
  FakeLineInput* line = owned.get();
  SetLineInput(std::move(owned));
  deck->amplificationDb = 6;
  deck->Play("LINE.IN", false);
  EXPECT_EQ(deck->state, kStatePlay);
  EXPECT_EQ(deck->lengthMs, kLineInputLengthMs);
  const std::vector<float> out = Render(1.0);
  EXPECT_NEAR(out[out.size() - 2], 0.25 * AmplificationGain(6), 1e-4);  // the deck's processing applies
  EXPECT_EQ(deck->GetPosition(), 0);
  EXPECT_EQ(deck->state, kStatePlay);
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(line->calls, (std::vector<std::string>{"Open", "Start"}));
}

TEST_F(Engine, ABypassingLineInputIsSwitchedNotPlayed) {
  ModuleAudioSettings().useLineIn = true;
  auto owned = std::make_unique<FakeLineInput>(false);
  FakeLineInput* line = owned.get();
  SetLineInput(std::move(owned));
  deck->Play("line.in", true);
  EXPECT_EQ(deck->outputChannel, kLineInputPlaceholder);
  EXPECT_EQ(deck->lastError, 0);
  EXPECT_EQ(deck->state, kStatePause);
  deck->Resume();
  deck->Pause();
  deck->Resume();
  deck->FadeOut();
  Render(0.5);
  EXPECT_EQ(deck->state, kStatePlay);  // the watcher leaves it alone
  EXPECT_EQ(deck->GetPosition(), 0);
  EXPECT_EQ(line->calls, (std::vector<std::string>{"Open", "Start", "Start", "Stop", "Start", "Stop"}));
}

// ---- Processing hooks ----

class RecordingProcessing : public DeckProcessing {
 public:
  void ClearEffectFlags(TAudioEngine&) override { calls.push_back("clear"); }
  void OutputCreated(TAudioEngine&, audio::Stream output) override {
    calls.push_back("created");
    audio::SetDsp(output, &Halve, this, 60);
  }
  void OutputOpened(TAudioEngine& deck, audio::Stream) override {
    calls.push_back("opened " + std::to_string(deck.sampleRate));
  }
  void OutputClosing(TAudioEngine&, audio::Stream) override { calls.push_back("closing"); }
  std::vector<std::string> calls;
  std::atomic<float> seenPeak{0};

 private:
  static void Halve(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int, void* user) {
    auto* self = static_cast<RecordingProcessing*>(user);
    for (int i = 0; i < frames * channels; ++i) {
      self->seenPeak = std::max(self->seenPeak.load(), std::fabs(samples[i]));
      samples[i] *= 0.5f;
    }
  }
};

TEST_F(Engine, ProcessingFollowsEveryNewStreamAndRunsBeforeTheAmplification) {
  auto owned = std::make_unique<RecordingProcessing>();
  RecordingProcessing* processing = owned.get();
  deck->SetProcessing(std::move(owned));
  deck->amplificationDb = 6;
  const QString path = Tone("p.wav", {{1.0, 1000, 0.1}});
  PlayNow(path);
  const std::vector<float> out = Render(0.3);
  EXPECT_NEAR(processing->seenPeak.load(), 0.1, 1e-3);  // before the +6 dB
  EXPECT_NEAR(Amplitude(out, 1000, 0.05, 0.3), 0.1 * 0.5 * AmplificationGain(6), 1e-3);
  deck->Stop();
  EXPECT_EQ(processing->calls,
            (std::vector<std::string>{"clear", "clear", "created", "opened 44100", "clear", "closing"}));
}

// ---- Settings and texts ----

TEST(EngineSettings, LoadAudioSettingsReadsSystemIniAndCreatesAMissingOne) {
  testsupport::TempStation station;
  const AudioSettings saved = ModuleAudioSettings();
  QFile::remove(station.Path("system.ini"));
  LoadAudioSettings();
  EXPECT_TRUE(QFile::exists(station.Path("system.ini")));
  EXPECT_EQ(ModuleAudioSettings().bufferLength, 500);
  EXPECT_EQ(ModuleAudioSettings().mainDev, 1);
  EXPECT_EQ(ModuleAudioSettings().recSrc, -2);
  IniFile ini(station.Path("system.ini"));
  ini.WriteBool("Options", "Lg", true);
  ini.WriteBool("Options", "FXTempo", true);
  ini.WriteInteger("Options", "BufferLength", 800);
  ini.WriteInteger("Device", "MainDev", 3);
  ini.WriteInteger("Equalizer", "BandsNum", 15);
  ini.WriteInteger("Equalizer", "Freq2", 250);
  ASSERT_TRUE(ini.Save());
  LoadAudioSettings();
  const AudioSettings& s = ModuleAudioSettings();
  EXPECT_TRUE(s.lg);
  EXPECT_TRUE(audio::VolumeCurveLogarithmic());
  EXPECT_TRUE(s.fxTempo);
  EXPECT_EQ(s.bufferLength, 800);
  EXPECT_EQ(s.mainDev, 3);
  EXPECT_EQ(s.lastBand, 11);  // twelve bands at most
  EXPECT_EQ(s.freq[2], 250);
  ini.WriteInteger("Equalizer", "BandsNum", 0);
  ASSERT_TRUE(ini.Save());
  LoadAudioSettings();
  EXPECT_EQ(s.lastBand, -1);  // no band in use
  audio::SetVolumeCurve(false);
  ModuleAudioSettings() = saved;
  EXPECT_FLOAT_EQ(SilenceThresholdFromSetting(50), 0.0501f);
}

TEST(EngineSettings, ASystemIniThatCannotBeReadIsNotReplaced) {
  testsupport::TempStation station;
  const AudioSettings saved = ModuleAudioSettings();
  const QString path = station.Path("system.ini");
  const QByteArray content = "[Device]\r\nMainDev=3\r\n";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QFile::setPermissions(path, QFileDevice::WriteOwner);
  if (QFile probe(path); probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
  LoadAudioSettings();
  EXPECT_EQ(ModuleAudioSettings().mainDev, 1);  // the defaults for now
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), content);
  ModuleAudioSettings() = saved;
}

TEST_F(Engine, DebugAndStatusTexts) {
  EXPECT_EQ(TAudioEngine::StateName(kStateStop), "stop");
  EXPECT_EQ(TAudioEngine::StateName(kStatePlay), "play");
  EXPECT_EQ(TAudioEngine::StateName(kStatePause), "pause");
  EXPECT_EQ(TAudioEngine::StateName(kStateEnd), "end");
  TAudioEngine other(nullptr);
  PlayNow(Tone("t.wav", {{1.0, 440, 0.5}}));
  EXPECT_EQ(TAudioEngine::VolumesStateText(*deck, other), "Volumes: A: 100 B: -1. State: A: play B: stop");
  EXPECT_EQ(deck->FileNameText("A"), "A.FileName= " + dir.filePath("t.wav"));
  EXPECT_EQ(TAudioEngine::SilenceText(SilenceInfo{1.234f, 0.5f, 0, 0, 0}), "start: 1.23 s,  end: 0.50 s");
  EXPECT_EQ(deck->DeviceInfoText(), "MinRate: 8000\r\nMaxRate: 192000\r\nSpeakers: 2");
  QString filter;
  deck->GetFileFilter(filter);
  EXPECT_TRUE(filter.startsWith("wav/mp3/ogg/wma/wmv/cda/spx/aac/mp4/ac3/alac/mpc/ofr/tta/wv/line.in|*.wav;"));
  EXPECT_TRUE(filter.endsWith(";*.wv;line.in|"));
  EXPECT_TRUE(LoadDecoderPlugins("plugins").contains("mp3float"));
  other.Release();
}

}  // namespace

// ---- valmora info / analyze / play ----

TEST(AudioCommands, InfoAnalyzeAndPlayPrintJson) {
  const QString valmora = QStringLiteral(VALMORA_BINARY_DIR) + "/bin/valmora";
  if (!QFile::exists(valmora)) GTEST_SKIP() << "valmora is not built";
  QTemporaryDir dir;
  const QString path = dir.filePath("padded.wav");
  ASSERT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{1.0, 0, 0}, {1.0, 440, 0.5}, {0.5, 0, 0}}, kRate, 2),
                                    kRate, 2));
  QString output;
  ASSERT_TRUE(testsupport::RunTool(valmora, {"info", path}, &output));
  const QJsonObject info = QJsonDocument::fromJson(output.toUtf8()).object();
  EXPECT_EQ(info["length_ms"].toInt(), 2500);
  EXPECT_EQ(info["sample_rate"].toInt(), kRate);
  EXPECT_EQ(info["channels"].toInt(), 2);
  EXPECT_EQ(info["decoder"].toString(), "pcm_s16le");
  // A 5.1 file reports its six channels (the deck still mixes it down to stereo).
  const QString six = dir.filePath("six.wav");
  ASSERT_TRUE(testsupport::WriteWav(six, testsupport::MakeTone({{0.5, 440, 0.5}}, kRate, 6), kRate, 6));
  ASSERT_TRUE(testsupport::RunTool(valmora, {"info", six}, &output));
  EXPECT_EQ(QJsonDocument::fromJson(output.toUtf8()).object()["channels"].toInt(), 6);

  ASSERT_TRUE(testsupport::RunTool(valmora, {"analyze", path, "--threshold", "50"}, &output));
  const QJsonObject silence = QJsonDocument::fromJson(output.toUtf8()).object();
  EXPECT_NEAR(silence["start_seconds"].toDouble(), 1.0, 0.001);
  EXPECT_NEAR(silence["tail_seconds"].toDouble(), 0.5, 0.001);
  EXPECT_EQ(silence["total_bytes"].toInt(), static_cast<int>(2.5 * kRate) * 8);

  const QString air = dir.filePath("air.wav");
  EXPECT_FALSE(testsupport::RunTool(valmora, {"play", path, dir.filePath("none.mp3"), path, "--out", air}, &output));
  QStringList events;
  for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
    const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
    if (event.isEmpty()) continue;  // the error message on stderr
    events << QStringLiteral("%1 %2").arg(event["event"].toString()).arg(event["t_ms"].toInt());
    if (event["event"] == "error") {
      EXPECT_EQ(event["code"].toInt(), static_cast<int>(audio::Error::FileOpen));
    }
  }
  EXPECT_EQ(events, (QStringList{"ended 2500", "cue2 2500", "error 2500", "ended 5000", "cue2 5000"}));
  EXPECT_EQ(FileLengthMs(air), 5000u);
}
