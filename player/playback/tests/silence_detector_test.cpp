// The silence detector on the offline device in simulated time: the main timer's 50 ms ticks
// after each rendered step, as the player runs them.
#include <gtest/gtest.h>

#include <QDir>

#include "common/audio/audio_device.h"
#include "common/settings/ini_file.h"
#include "player/playback/offline_render.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"
#include "player/playback/silence_detector.h"
#include "player/playback/tests/editing_test_support.h"

namespace {

using namespace editing_test;

constexpr int kRate = 44100;

struct ReportHooks : SequencerHooks {
  QStringList report;
  void WriteReport(const QString& text) override { report << text; }
};

struct MainTab : SilenceDetectorHost {
  int shown = 0;
  QList<int> loaded;
  void ShowMainList() override { ++shown; }
  void EmergencyListLoaded(const QString&, int rows) override { loaded << rows; }
};

class SilenceDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    audio::SetOfflineRendering(true);
    sequencer_ = std::make_unique<PlaybackSequencer>(main_, &hooks_);
    sequencer_->InitDevices(1, false, SilenceThresholdFromSetting(50));
    detector_ = std::make_unique<SilenceDetector>(*sequencer_, &hooks_, &tab_);
  }
  void TearDown() override {
    detector_.reset();
    sequencer_.reset();
    audio::FreeAll();
  }
  QString Tone(const QString& name, double seconds) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, kRate, 2), kRate, 2);
    return path;
  }
  void Add(const QString& path) { main_.AppendRow(MakeFileRow(path)); }
  void Detect(int action, int seconds = 1, const QString& list = {}, bool on = true) {
    QuietDetectionSettings s;
    s.on = on;
    s.interval = seconds;
    s.action = action;
    s.list = list;
    detector_->SetSettings(s);
  }
  // Renders `ms` of air in 50 ms steps; after each one the decks' watchers and the main timer
  // (with the detector) tick. Returns the number of ticks on which the detector acted.
  int Advance(int ms) {
    int acted = 0;
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20);
      sequencer_->TickDecks();
      if (detector_->Tick()) ++acted;
    }
    return acted;
  }
  bool OnAir() { return sequencer_->Current().state == kStatePlay; }
  // Plays out what is on air with the detector off, until the list is idle.
  void PlayOut() {
    for (int t = 0; t < 20000 && !sequencer_->Idle(); t += 50) Advance(50);
    ASSERT_TRUE(sequencer_->Idle());
  }
  void PlayRow(int index) {
    main_.SelectOnly(index);
    sequencer_->PlaySelected();
  }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  PlaylistModel main_{PlaylistModel::Kind::Main};
  ReportHooks hooks_;
  MainTab tab_;
  std::unique_ptr<PlaybackSequencer> sequencer_;
  std::unique_ptr<SilenceDetector> detector_;
};

TEST_F(SilenceDetectorTest, AStopIsFollowedByTheNextTrackAfterTheInterval) {
  Add(Tone("a", 3));
  Add(Tone("b", 3));
  Add(Tone("c", 3));
  Detect(QuietDetectionSettings::kNextTrack, 1);
  PlayRow(0);
  EXPECT_EQ(Advance(500), 0);
  sequencer_->Stop();
  sequencer_->Stop();  // a second press stops at once
  EXPECT_FALSE(OnAir());
  EXPECT_EQ(Advance(950), 0);  // 19 silent ticks: not yet
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_EQ(Advance(50), 1);   // the 20th
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_TRUE(OnAir());
  EXPECT_EQ(Advance(1000), 0);  // on air again: the silent time is 0
  EXPECT_EQ(detector_->SilentMs(), 0);
  EXPECT_EQ(hooks_.report, (QStringList{"a", "b"}));
}

TEST_F(SilenceDetectorTest, APauseLongerThanTheIntervalIsNotSilence) {
  Add(Tone("a", 3));
  Detect(QuietDetectionSettings::kNextTrack, 1);
  PlayRow(0);
  Advance(200);
  sequencer_->Pause();
  EXPECT_EQ(Advance(2500), 0);
  EXPECT_EQ(sequencer_->Current().state, kStatePause);
  EXPECT_EQ(detector_->SilentMs(), 0);

  // Switched off, a stopped player stays stopped.
  QuietDetectionSettings off = detector_->Settings();
  off.on = false;
  detector_->SetSettings(off);
  sequencer_->Stop();
  sequencer_->Stop();
  EXPECT_EQ(Advance(2000), 0);
  EXPECT_FALSE(OnAir());
}

TEST_F(SilenceDetectorTest, AfterTheLastRowActionOneAndTwoStartMainFromTheTop) {
  for (int action : {QuietDetectionSettings::kNextTrack, QuietDetectionSettings::kRestartPlaylist}) {
    main_.Clear();
    Add(Tone("a", 0.5));
    Add(Tone("b", 0.5));
    Detect(action, 1, {}, false);
    PlayRow(action == QuietDetectionSettings::kNextTrack ? 0 : 1);
    PlayOut();
    Detect(action, 1);  // switched on: the silent time starts at 0
    EXPECT_EQ(Advance(950), 0) << action;
    EXPECT_EQ(Advance(50), 1) << action;
    EXPECT_EQ(main_.PlayingIndex(), 0) << action;
    EXPECT_TRUE(main_.IsSelected(0)) << action;
    EXPECT_TRUE(OnAir()) << action;
    sequencer_->Stop();
    sequencer_->Stop();
  }
}

// A failing action is retried on every tick; the report gets its first failure and, once
// playback resumes, how often it failed after that, never a line per attempt.
TEST_F(SilenceDetectorTest, EmergencyPlaylistIsRetriedEveryTickWithoutFloodingTheReport) {
  const QString list = station_.Path("Temp/emergency.m3u");
  Add(Tone("a", 0.3));
  Detect(QuietDetectionSettings::kEmergencyPlaylist, 1, list, false);
  PlayRow(0);
  PlayOut();
  hooks_.report.clear();
  Detect(QuietDetectionSettings::kEmergencyPlaylist, 1, list);

  // Missing: Main is cleared and the action runs on every tick from the interval on.
  EXPECT_EQ(Advance(950), 0);
  EXPECT_EQ(main_.Count(), 1);
  EXPECT_EQ(Advance(550), 11);
  EXPECT_TRUE(main_.IsEmpty());
  EXPECT_EQ(tab_.shown, 11);
  EXPECT_EQ(tab_.loaded.last(), -1);
  const QString firstFailure = "Silence detector: action 3 failed: the emergency playlist " + list + " cannot be opened";
  EXPECT_EQ(hooks_.report, QStringList{firstFailure});

  // Unplayable rows: each attempt walks them, and none of it reaches the report.
  WriteFile(list, "#EXTM3U\r\n#EXTINF:10,Gone one\r\ngone1.mp3\r\n#EXTINF:10,Gone two\r\ngone2.mp3\r\n");
  EXPECT_EQ(Advance(500), 10);
  EXPECT_EQ(main_.Count(), 2);
  EXPECT_EQ(hooks_.report, QStringList{firstFailure});
  EXPECT_FALSE(OnAir());

  // A playable row after them: one attempt starts it, with one line in the report.
  WriteFile(list, "#EXTM3U\r\n#EXTINF:10,Gone one\r\ngone1.mp3\r\n" + Tone("rescue", 3).toUtf8() + "\r\n");
  EXPECT_EQ(Advance(500), 1);
  EXPECT_TRUE(OnAir());
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(hooks_.report, QStringList({firstFailure, "Silence detector: action 3 failed 20 more times", "rescue"}));
  EXPECT_TRUE(messages_.messages.isEmpty());  // nothing shown to the operator on any tick
}

// Switching the detector off while its action fails writes the count; a later series of
// failures starts with its own first line.
TEST_F(SilenceDetectorTest, SwitchingOffWritesHowOftenTheActionFailed) {
  Add(station_.Path("Temp/gone.mp3"));
  Detect(QuietDetectionSettings::kRestartPlaylist, 1);
  EXPECT_EQ(Advance(1000 + 4 * 50), 5);
  ASSERT_EQ(hooks_.report.size(), 1);
  EXPECT_TRUE(hooks_.report[0].startsWith("Silence detector: action 2 failed: nothing could be played (Unable to play!"))
      << hooks_.report[0].toStdString();
  Detect(QuietDetectionSettings::kRestartPlaylist, 1, {}, false);
  EXPECT_EQ(hooks_.report.last(), "Silence detector: action 2 failed 4 more times");

  main_.Clear();
  Detect(QuietDetectionSettings::kRestartPlaylist, 1);
  EXPECT_EQ(Advance(1000), 1);
  EXPECT_EQ(hooks_.report.last(), "Silence detector: action 2 failed: the playlist is empty");
  EXPECT_EQ(hooks_.report.size(), 3);
}

TEST_F(SilenceDetectorTest, ARelativeEmergencyPlaylistIsTakenFromTheProgramFolder) {
  // Written the Windows way, and the player started in another folder.
  WriteFile(station_.Path("Lists/emergency.m3u"), "#EXTM3U\r\n" + Tone("rescue", 3).toUtf8() + "\r\n");
  ASSERT_NE(QDir::currentPath() + "/", station_.Folder());
  Detect(QuietDetectionSettings::kEmergencyPlaylist, 1, "Lists\\emergency.m3u");
  EXPECT_EQ(Advance(1000), 1);
  EXPECT_TRUE(OnAir());
  EXPECT_EQ(tab_.loaded, QList<int>{1});
}

TEST_F(SilenceDetectorTest, RenderAppliesTheProfilesDetectorAndWritesTheDailyReport) {
  TearDown();  // the renderer makes its own decks
  QDir(station_.Path("Report")).removeRecursively();
  QDir().mkpath(station_.Path("Report"));
  WriteFile(station_.Path("Profile/Quiet.prf"),
            "[QuietDetection]\r\nOn=1\r\nInterval=1\r\nAction=2\r\n[Options]\r\nReport=1\r\n");
  const QString tone = Tone("short", 0.5);
  WriteFile(station_.Path("Temp/air.m3u"), "#EXTM3U\r\n#EXTINF:1,Short\r\n" + tone.toUtf8() + "\r\n");
  OfflineRenderOptions options;
  options.playlist = station_.Path("Temp/air.m3u");
  options.out = station_.Path("Temp/air.wav");
  options.profileName = "Quiet";
  QStringList events;
  QString error;
  // The air of a detector never ends: a limit is needed.
  EXPECT_EQ(RenderPlaylistOffline(options, [&](const QString& l) { events << l; }, &error), 1);
  EXPECT_TRUE(error.contains("--seconds"));
  options.seconds = 3.2;
  ASSERT_EQ(RenderPlaylistOffline(options, [&](const QString& l) { events << l; }, &error), 0) << error.toStdString();
  // On air at 0, silent from 0.5 s, started again 1 s later, and again at 3 s; the report has
  // a line for each, named after the file (the row is refreshed from it when it starts).
  EXPECT_EQ(events.filter("\"start\"").size(), 3) << events.join("\n").toStdString();
  const QStringList files = QDir(station_.Path("Report")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QStringList lines = QString::fromUtf8(ReadFile(station_.Path("Report/" + files[0]))).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  for (const QString& line : lines) EXPECT_TRUE(line.endsWith("    short")) << line.toStdString();
  audio::SetOfflineRendering(true);
}

// A render that ends while the detector's action keeps failing writes how often it failed after
// the first time, as the player does at exit.
TEST_F(SilenceDetectorTest, RenderEndWritesThePendingCountOfFailures) {
  TearDown();
  QDir(station_.Path("Report")).removeRecursively();
  QDir().mkpath(station_.Path("Report"));
  WriteFile(station_.Path("Profile/Quiet.prf"), "[QuietDetection]\r\nOn=1\r\nInterval=1\r\nAction=2\r\n");
  WriteFile(station_.Path("Temp/air.m3u"), "#EXTM3U\r\n#EXTINF:1,Gone\r\n" + station_.Path("Temp/gone.mp3").toUtf8() + "\r\n");
  OfflineRenderOptions options;
  options.playlist = station_.Path("Temp/air.m3u");
  options.out = station_.Path("Temp/air.wav");
  options.profileName = "Quiet";
  options.seconds = 1.25;
  QString error;
  ASSERT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 0) << error.toStdString();
  const QStringList files = QDir(station_.Path("Report")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QStringList lines = QString::fromUtf8(ReadFile(station_.Path("Report/" + files[0]))).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].contains("Silence detector: action 2 failed: nothing could be played"))
      << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.last().endsWith("    Silence detector: action 2 failed 5 more times")) << lines.join("\n").toStdString();
  audio::SetOfflineRendering(true);
}

TEST(QuietDetectionSection, DefaultsRangesAndRoundTrip) {
  IniFile empty;
  QuietDetectionSettings s;
  s.on = true;
  s.list = "stale";
  LoadQuietDetectionSection(empty, s);
  EXPECT_FALSE(s.on);
  EXPECT_EQ(s.interval, 120);
  EXPECT_EQ(s.action, 1);
  EXPECT_TRUE(s.list.isEmpty());

  struct Case { int interval, action, wantInterval, wantAction; };
  for (const Case c : {Case{0, 3, 1, 3}, Case{601, 2, 600, 2}, Case{45, 0, 45, 1}, Case{45, 7, 45, 1}}) {
    IniFile f;
    f.WriteInteger("QuietDetection", "Interval", c.interval);
    f.WriteInteger("QuietDetection", "Action", c.action);
    LoadQuietDetectionSection(f, s);
    EXPECT_EQ(s.interval, c.wantInterval);
    EXPECT_EQ(s.action, c.wantAction);
  }

  QuietDetectionSettings saved{true, 300, 3, "/lists/emergency.m3u"};
  IniFile f;
  SaveQuietDetectionSection(f, saved);
  EXPECT_EQ(f.ReadString("QuietDetection", "On"), "1");
  QuietDetectionSettings back;
  LoadQuietDetectionSection(f, back);
  EXPECT_EQ(back.interval, 300);
  EXPECT_EQ(back.action, 3);
  EXPECT_EQ(back.list, "/lists/emergency.m3u");
  EXPECT_TRUE(back.on);
  EXPECT_EQ(SilenceDetectorStatusText("Детектор тишины", "Bкл", "Bыкл", true), "Детектор тишины: Bкл");
}

}  // namespace
