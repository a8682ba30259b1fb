// Segues on the exact sample, measured on the rendered air: for each crossfade setting the next
// row's first sample and the old row's fade begin within a millisecond of the point the table
// sets; with every point off the next track continues the previous one without a gap or a click,
// and with cut silence it follows the last sample above the threshold.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/effects/equalizer.h"
#include "common/engine/deck_sound.h"
#include "common/testsupport/testsupport.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTickFrames = kRate / 20;  // the watchers' 50 ms
constexpr int64_t kMs = kRate / 1000;    // one millisecond of the device's timeline

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_playback";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

struct EventHooks : SequencerHooks {
  QStringList events;  // "start b", "cue1 a", ...
  bool ReportOn() override { return false; }
  void Event(SequencerEvent event, int row, const QString& text) override {
    static const char* names[] = {"start", "report", "cue1", "cue2", "ended", "error", "idle"};
    (void)row;
    events << QStringLiteral("%1 %2").arg(QString::fromLatin1(names[static_cast<int>(event)]), text);
  }
};

class SegueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    audio::SetOfflineRendering(true);
    // Plain decks at full volume whatever other tests of this program installed: the air is
    // compared sample for sample.
    SetDeckProcessingFactory(nullptr);
    audio::SetGlobalStreamVolume(100);
    audio::SetVolumeCurve(false);
    seq_ = std::make_unique<PlaybackSequencer>(main_, &hooks_);
    seq_->InitDevices(1, false, SilenceThresholdFromSetting(50));
    seq_->KindRule().jingleId = QStringLiteral("jingle");
  }
  void TearDown() override {
    seq_.reset();
    audio::FreeAll();
    ModuleAudioSettings().fxTempo = false;
  }

  // A file of constant `level` (or `samples` as given) in the station's Temp folder, float WAV.
  QString Constant(const QString& name, double seconds, float level, int rate = kRate) {
    return Samples(name, std::vector<float>(static_cast<size_t>(seconds * rate) * 2, level), rate);
  }
  QString Samples(const QString& name, const std::vector<float>& samples, int rate = kRate) {
    const QString path = station_.Path(QStringLiteral("Temp/") + name + QStringLiteral(".wav"));
    EXPECT_TRUE(testsupport::WriteWav(path, samples, rate, 2, true));
    return path;
  }
  // Plays the list from its first row for `seconds` of air, keeping both channels.
  void PlayAll(double seconds) {
    main_.SelectOnly(0);
    first_ = audio::RenderedFrames();
    seq_->PlaySelected();
    std::vector<float> block(kTickFrames * 2);
    for (int t = 0; t < static_cast<int>(seconds * 20); ++t) {
      audio::Render(kTickFrames, block.data());
      air_.insert(air_.end(), block.begin(), block.end());
      seq_->TickDecks();
    }
  }
  float At(int channel, int64_t frame) const { return air_[static_cast<size_t>(2 * frame + channel)]; }
  // The first frame from `from` on where a sound other than the one the channel has at `from`
  // (and not silence) begins; -1 when none before `to`.
  int64_t Onset(int channel, int64_t from, int64_t to) const {
    const float before = At(channel, from);
    for (int64_t f = from + 1; f < to && f < static_cast<int64_t>(air_.size() / 2); ++f) {
      const float x = At(channel, f);
      if (x != before && x != 0.0f) return f;
    }
    return -1;
  }
  // Where a linear fade over `frames` that passes `from` began: half its length before the
  // first frame below half the level the channel has at `from` (a tempo stream's constant signal
  // ripples a little, so the first frame below the level would not tell).
  int64_t FadeStart(int channel, int64_t from, int64_t frames) const {
    const float half = 0.5f * At(channel, from);
    for (int64_t f = from + 1; f < static_cast<int64_t>(air_.size() / 2); ++f)
      if (At(channel, f) < half) return f - frames / 2;
    return -1;
  }

  testsupport::TempStation station_;
  PlaylistModel main_{PlaylistModel::Kind::Main};
  EventHooks hooks_;
  std::unique_ptr<PlaybackSequencer> seq_;
  std::vector<float> air_;
  int64_t first_ = 0;
};

struct Track {
  const char* name;   // "jingle" in it makes a jingle
  double seconds;
  float level;
  int rate;
};

// Each row starts on the other deck; deck A is heard on the left, deck B on the right, so each
// track's onset and fade can be read off its own channel.
TEST_F(SegueTest, NextRowsStartAndFadesBeginOnThePointsOfTheTable) {
  const CrossfadeEntry off{};
  const struct {
    const char* name;
    CrossfadeEntry music, jingle;
    std::vector<Track> tracks;
    int tempo;
  } cases[] = {
      {"mix 3.0, fade 2.0, fade-in 1.5", {3.0f, 2.0f, 1.5f, true, true, true}, off,
       {{"a", 8, 0.3f, kRate}, {"b", 8, 0.4f, kRate}, {"c", 8, 0.5f, kRate}}, 0},
      {"mix only", {3.0f, 0, 0, true, false, false}, off,
       {{"a", 8, 0.3f, kRate}, {"b", 8, 0.4f, kRate}, {"c", 8, 0.5f, kRate}}, 0},
      {"fade only", {0, 2.0f, 0, false, true, false}, off,
       {{"a", 4, 0.3f, kRate}, {"b", 4, 0.4f, kRate}, {"c", 4, 0.5f, kRate}}, 0},
      {"jingles mixing 0.3 s", off, {0.3f, 0, 0, true, false, false},
       {{"jingle 1", 1, 0.3f, kRate}, {"jingle 2", 1, 0.4f, kRate}, {"jingle 3", 1, 0.5f, kRate}}, 0},
      {"a track shorter than its mix point", {3.0f, 0, 0, true, false, false}, off,
       {{"a", 5, 0.3f, kRate}, {"short", 2, 0.4f, kRate}, {"c", 5, 0.5f, kRate}}, 0},
      {"tempo +10 %", {3.0f, 2.0f, 0, true, true, false}, off,
       {{"a", 8, 0.3f, kRate}, {"b", 8, 0.4f, kRate}, {"c", 8, 0.5f, kRate}}, 10},
      {"48 kHz after 44.1 kHz", {3.0f, 2.0f, 0, true, true, false}, off,
       {{"a", 8, 0.3f, kRate}, {"b", 8, 0.4f, 48000}, {"c", 8, 0.5f, kRate}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    air_.clear();
    hooks_.events.clear();
    main_.Clear();
    SetUp();
    ModuleAudioSettings().fxTempo = c.tempo != 0;
    seq_->Deck(0).SetPan(-100);
    seq_->Deck(1).SetPan(100);
    for (TAudioEngine* deck : {&seq_->Deck(0), &seq_->Deck(1)}) deck->SetTempo(c.tempo);
    seq_->Crossfade().entry[kKindMusic] = c.music;
    seq_->Crossfade().entry[kKindJingle] = c.jingle;
    double total = 0;
    for (const Track& t : c.tracks) {
      main_.AppendRow(MakeFileRow(Constant(QString::fromLatin1(t.name), t.seconds, t.level, t.rate)));
      total += t.seconds;
    }
    PlayAll(total + 1);

    // Where each track should start and fade, from its file alone: its start plus its length
    // less the point, in device frames at its rate and tempo.
    const double speed = 1.0 + c.tempo / 100.0;
    int64_t start = first_;
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      const Track& t = c.tracks[i];
      const CrossfadeEntry& e = QString::fromLatin1(t.name).contains("jingle") ? c.jingle : c.music;
      const int channel = i % 2 == 0 ? 1 : 0;  // the first row plays on deck B
      const auto frameOf = [&](double secondsBeforeEnd) {
        const double source = std::max(0.0, t.seconds - secondsBeforeEnd) * t.rate;
        return start + static_cast<int64_t>(std::llround(source * kRate / t.rate / speed));
      };
      // Its first sample (the first above the silence of its channel, or the cut of the track
      // before it on the same channel).
      if (i > 0) {
        const int64_t expectedOnset = start + (e.fadeInOn ? 1 : 0);  // a fade-in's first sample is 0
        EXPECT_NEAR(Onset(channel, start - 200 * kMs, start + 200 * kMs), expectedOnset, kMs) << "onset of " << t.name;
      }
      if (e.fadeOn && i + 1 < c.tracks.size()) {
        const int64_t fade = frameOf(e.fadePoint);
        const int64_t fadeFrames = std::llround(e.fadePoint * kRate);
        EXPECT_NEAR(FadeStart(channel, fade - 200 * kMs, fadeFrames), fade, kMs) << "fade of " << t.name;
      }
      start = frameOf(e.mixOn ? e.mixPoint : 0);
    }
    if (c.tempo == 0 && c.music.fadeInOn) {
      // The notifications in their order: mix cue, the next start, then the old deck's fade cue.
      EXPECT_EQ(hooks_.events.mid(0, 7),
                (QStringList{"start a", "cue1 a", "start b", "cue2 a", "cue1 b", "start c", "cue2 b"}));
    }
  }
}

// All points off: the next track's first sample is the one after the last of the previous one.
// A sine cut in two files plays as the one sine it was: no gap, no step beyond the music's own.
// With the equalizer on the decks (as in the player) both tracks come out its pipeline's delay
// later, and what the pipeline holds at the end of the first still reaches the air.
TEST_F(SegueTest, WithEveryPointOffTheNextTrackContinuesThePreviousOneGaplessly) {
  const std::vector<float> sine = testsupport::MakeTone({{3.0, 997, 0.5}}, kRate, 2);
  const size_t cut = 2 * (kRate + 12345);  // not on a block or tick boundary
  const QString first = Samples("first", std::vector<float>(sine.begin(), sine.begin() + cut));
  const QString second = Samples("second", std::vector<float>(sine.begin() + cut, sine.end()));
  for (const bool equalizer : {false, true}) {
    SCOPED_TRACE(equalizer ? "with the equalizer" : "plain decks");
    if (equalizer) {
      TearDown();
      SetUp();
      DeckSound::Install();
      seq_ = std::make_unique<PlaybackSequencer>(main_, &hooks_);
      seq_->InitDevices(1, false, SilenceThresholdFromSetting(50));
      air_.clear();
      hooks_.events.clear();
      main_.Clear();
    }
    const size_t delay = equalizer ? 2 * (PeakingEqualizer::kMaxBands - 1) : 0;
    main_.AppendRow(MakeFileRow(first));
    main_.AppendRow(MakeFileRow(second));
    PlayAll(3.5);
    ASSERT_GE(air_.size(), sine.size() + delay);
    float largestStep = 0, musicStep = 0;
    for (size_t i = 0; i < sine.size(); ++i) {
      ASSERT_EQ(air_[i + delay], sine[i]) << "frame " << i / 2;
      if (i >= 2) {
        largestStep = std::max(largestStep, std::fabs(air_[i + delay] - air_[i + delay - 2]));
        musicStep = std::max(musicStep, std::fabs(sine[i] - sine[i - 2]));
      }
    }
    EXPECT_LE(largestStep, musicStep);
    EXPECT_EQ(hooks_.events.filter("start").size(), 2);
    EXPECT_EQ(hooks_.events.filter("ended first").size(), 1);
  }
  SetDeckProcessingFactory(nullptr);
}

// With cut silence the next track's first kept sample follows the last sample of the previous
// one above half the threshold: the trailing silence is skipped, the next head's silence too.
TEST_F(SegueTest, WithCutSilenceTheNextTrackFollowsTheLastLoudSample) {
  seq_->SetCutSilence(true);
  const int64_t loudFrames = kRate / 2 + 777;  // not on a tick boundary
  std::vector<float> first(static_cast<size_t>(loudFrames) * 2, 0.3f);
  first.resize(first.size() + static_cast<size_t>(0.4 * kRate) * 2, 0.0f);
  std::vector<float> second(static_cast<size_t>(0.25 * kRate) * 2, 0.0f);
  second.resize(second.size() + static_cast<size_t>(0.5 * kRate) * 2, 0.4f);
  main_.AppendRow(MakeFileRow(Samples("first", first)));
  main_.AppendRow(MakeFileRow(Samples("second", second)));
  PlayAll(1.5);
  const int64_t lastLoud = first_ + loudFrames - 1;
  EXPECT_EQ(At(0, lastLoud), 0.3f);
  // The head scan steps back over one sample below a quarter of the threshold: one silent frame
  // of the next track, then its sound.
  EXPECT_EQ(At(0, lastLoud + 1), 0.0f);
  EXPECT_EQ(At(0, lastLoud + 2), 0.4f);
}

}  // namespace
