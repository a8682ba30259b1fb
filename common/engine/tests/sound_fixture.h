#pragma once
// What the deck-side sound tests share: decks with DeckSound on the offline device, generated
// tone files, and rendering in the watcher's 50 ms steps.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/engine/line_in.h"
#include "common/testsupport/testsupport.h"

class RecordingOwner : public AudioEngineOwner {
 public:
  struct Event {
    int message;
    int cue;
    double seconds;
  };
  void EngineEnded(TAudioEngine*) override { events.push_back({kEngineEndedMessage, 0, now}); }
  void EngineCue(TAudioEngine*, int cue) override { events.push_back({kEngineCueMessage, cue, now}); }
  std::vector<Event> events;
  double now = 0;  // simulated time, set by the fixture
};

class SoundFixture : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  static constexpr int kStepFrames = kRate / 20;  // the watcher's 50 ms

  void SetUp() override {
    saved_ = ModuleAudioSettings();
    AudioSettings& settings = ModuleAudioSettings();
    settings = AudioSettings{};
    settings.lastBand = 11;
    settings.freq = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(audio::DeviceInit(1, kRate));
    DeckSound::Install();
    deck = std::make_unique<TAudioEngine>(&owner);
  }

  void TearDown() override {
    deck.reset();
    SetLineInput(nullptr);
    SetStationMixer(nullptr);
    audio::FreeAll();
    audio::SetOfflineRendering(false);
    SetDeckProcessingFactory(nullptr);
    ModuleAudioSettings() = saved_;
  }

  // A WAV file of the segments in the test's temporary folder.
  QString ToneFile(const QString& name, const std::vector<testsupport::ToneSegment>& segments, int channels = 2,
                   int rate = kRate) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone(segments, rate, channels), rate, channels, true));
    return path;
  }

  // Renders `seconds` of the offline device in 50 ms steps, ticking the deck's watcher after
  // each, and returns what was rendered (stereo).
  std::vector<float> Render(double seconds) {
    std::vector<float> out;
    const int steps = int(seconds * 20 + 0.5);
    std::vector<float> block(size_t(kStepFrames) * 2);
    for (int i = 0; i < steps; ++i) {
      audio::Render(kStepFrames, block.data());
      out.insert(out.end(), block.begin(), block.end());
      owner.now += 0.05;
      deck->WatcherTick();
    }
    return out;
  }

  // Amplitude of `hz` in channel 0 of `samples` between the two times (seconds into `samples`).
  static double Amplitude(const std::vector<float>& samples, double hz, double from, double to, int channel = 0) {
    return signal_measure::ToneAmplitude(samples, 2, channel, hz, kRate, size_t(from * kRate),
                                         size_t((to - from) * kRate));
  }

  RecordingOwner owner;
  std::unique_ptr<TAudioEngine> deck;

 private:
  QTemporaryDir dir_;
  AudioSettings saved_;
};
