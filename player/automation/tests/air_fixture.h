#pragma once
// The player's air in simulated time for the automation tests: the sequencer's two decks on the
// offline device, the music level, the jingle bank and the schedule, ticked every 50 ms after
// 50 ms of audio are rendered, as the program's timers do. The left channel is kept.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <memory>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/testsupport/testsupport.h"
#include "player/automation/jingle_bank.h"
#include "player/automation/player_schedule_actions.h"
#include "player/automation/schedule_runner.h"
#include "player/automation/tests/schedule_test_support.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace scheduletest {

constexpr int kRate = 44100;
constexpr int kTickFrames = kRate / 20;

inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_automation";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

struct ReportHooks : SequencerHooks {
  QStringList report;
  void WriteReport(const QString& text) override { report << text; }
};

class AirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    UseTimeZone("Europe/Berlin");
    audio::SetOfflineRendering(true);
    sequencer_ = std::make_unique<PlaybackSequencer>(main_, &hooks_);
    sequencer_->InitDevices(1, false, SilenceThresholdFromSetting(50));
    music_.AddDeck(&sequencer_->Deck(0));
    music_.AddDeck(&sequencer_->Deck(1));
    jingles_ = std::make_unique<JingleBank>(music_);
    jingles_->SetReport([this](const QString& line) { hooks_.report << line; });
    actions_ = std::make_unique<PlayerScheduleActions>(*sequencer_, *jingles_);
    actions_->report = [this](const QString& line) { hooks_.report << line; };
    actions_->renumber = [this] { main_.Renumber(QStringLiteral("Треков")); };
    runner_ = std::make_unique<ScheduleRunner>(schedule_, *actions_, &clock_);
    clock_.SetLocal(QDate(2026, 1, 5), QTime(8, 0));
  }
  void TearDown() override {
    runner_.reset();
    jingles_->CloseAll();
    actions_.reset();
    jingles_.reset();
    sequencer_.reset();
    audio::FreeAll();
  }

  QString Tone(const QString& name, double seconds, double hz, double amplitude = 0.5) {
    const QString path = station_.Path(QStringLiteral("Temp/") + name + QStringLiteral(".wav"));
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, hz, amplitude}}, kRate, 2), kRate, 2, true));
    return path;
  }
  void Add(const QString& path, int32_t image = kImagePlain) { main_.AppendRow(MakeFileRow(path, image)); }
  void PlayRow(int index) {
    main_.SelectOnly(index);
    sequencer_->PlaySelected();
  }
  // Renders `ms` of air in 50 ms steps; after each: the decks' watchers, the jingle players,
  // the schedule.
  void Advance(int ms) {
    std::vector<float> block(kTickFrames * 2);
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kTickFrames, block.data());
      for (int i = 0; i < kTickFrames; ++i) left_.push_back(block[2 * i]);
      clock_.Advance(50);
      sequencer_->TickDecks();
      jingles_->Tick();
      runner_->Tick();
    }
  }
  double Seconds() const { return static_cast<double>(left_.size()) / kRate; }
  // Amplitude of a sine at `hz` in a window of about 20 ms at `seconds` (Goertzel over a whole
  // number of its periods).
  double Amplitude(double hz, double seconds) const {
    const int n = static_cast<int>(std::lround(std::max(1.0, std::round(hz * 0.02)) * kRate / hz));
    return testsupport::ToneAmplitude(left_, kRate, hz, static_cast<long>(seconds * kRate), n);
  }
  // The largest step from one sample to the next in [from, to).
  double LargestStep(double from, double to) const {
    double largest = 0;
    const size_t a = static_cast<size_t>(from * kRate) + 1, b = std::min(left_.size(), static_cast<size_t>(to * kRate));
    for (size_t i = a; i < b; ++i) largest = std::max(largest, static_cast<double>(std::fabs(left_[i] - left_[i - 1])));
    return largest;
  }

  testsupport::TempStation station_;
  PlaylistModel main_{PlaylistModel::Kind::Main};
  ReportHooks hooks_;
  std::unique_ptr<PlaybackSequencer> sequencer_;
  MusicLevelControl music_;
  std::unique_ptr<JingleBank> jingles_;
  ScheduleList schedule_;
  SimClock clock_;
  std::unique_ptr<PlayerScheduleActions> actions_;
  std::unique_ptr<ScheduleRunner> runner_;
  std::vector<float> left_;
};

}  // namespace scheduletest
