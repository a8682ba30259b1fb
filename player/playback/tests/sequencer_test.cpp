// The sequencer on the offline device in simulated time: crossfades measured on the rendered
// audio, the order of play, the transport actions, block rows, unplayable rows and playlist rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <limits>

#include "common/audio/audio_device.h"
#include "common/audio/file_length.h"
#include "common/engine/track_measure.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "common/settings/ini_file.h"
#include "player/playback/offline_render.h"
#include "player/playback/playback_profile.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTickFrames = kRate / 20;  // 50 ms

void EnsureApp() { testsupport::CoreApplication(); }

struct RecordingHooks : SequencerHooks {
  QStringList report;
  QStringList events;
  bool reportOn = true;
  std::function<void()> onPump;
  int pumps = 0;
  int breakReleased = 0;
  int renumbers = 0;
  bool ReportOn() override { return reportOn; }
  void WriteReport(const QString& text) override { report << text; }
  void ProcessPendingEvents() override {
    ++pumps;
    if (onPump) onPump();
  }
  void BreakReleased() override { ++breakReleased; }
  void RenumberMain() override { ++renumbers; }
  QStringList Errors() const { return report.filter(QStringLiteral("Unable to play!")); }
};

class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    audio::SetOfflineRendering(true);
    seq_ = std::make_unique<PlaybackSequencer>(main_, &hooks_);
    seq_->InitDevices(1, false, SilenceThresholdFromSetting(50));
    seq_->KindRule().advertisementId = QStringLiteral("commercial");
    seq_->KindRule().jingleId = QStringLiteral("jingle");
  }
  void TearDown() override {
    TrackMeasurer::Instance().Hold(false);  // a test that failed while holding it
    seq_.reset();
    audio::FreeAll();
  }

  // A stereo tone file in the station's Temp folder.
  QString Tone(const QString& name, double seconds, double hz, double amplitude = 0.5) {
    const QString path = station_.Path(QStringLiteral("Temp/") + name + QStringLiteral(".wav"));
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, hz, amplitude}}, kRate, 2), kRate, 2));
    return path;
  }
  void Add(const QString& path, int32_t image = kImagePlain) { main_.AppendRow(MakeFileRow(path, image)); }

  // Renders `ms` of air in 50 ms steps, ticking both watchers after each step as the timers do.
  void Advance(int ms) {
    std::vector<float> block(kTickFrames * 2);
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kTickFrames, block.data());
      for (int i = 0; i < kTickFrames; ++i) left_.push_back(block[2 * i]);
      seq_->TickDecks();
    }
  }
  void PlayRow(int index) {
    main_.SelectOnly(index);
    seq_->PlaySelected();
  }

  // Amplitude of a sine at `hz` in the 10 ms window starting at `seconds` (Goertzel over a whole
  // number of periods, so the other tone of the mix does not leak in).
  double Amplitude(double hz, double seconds) const {
    return testsupport::ToneAmplitude(left_, kRate, hz, static_cast<long>(seconds * kRate), kRate / 100);
  }
  // First / last 10 ms window in [from, to) where the tone is above `level`; -1 when none.
  double FirstAbove(double hz, double level, double from, double to) const {
    for (double s = from; s < to; s += 0.01)
      if (Amplitude(hz, s) > level) return s;
    return -1;
  }
  double LastAbove(double hz, double level, double from, double to) const {
    double last = -1;
    for (double s = from; s < to; s += 0.01)
      if (Amplitude(hz, s) > level) last = s + 0.01;
    return last;
  }
  double RmsDb(double from, double to) const {
    double sum = 0;
    const int a = static_cast<int>(from * kRate), b = static_cast<int>(to * kRate);
    for (int i = a; i < b; ++i) sum += double(left_[i]) * left_[i];
    return 10 * std::log10(sum / (b - a));
  }

  testsupport::TempStation station_;
  PlaylistModel main_{PlaylistModel::Kind::Main};
  RecordingHooks hooks_;
  std::unique_ptr<PlaybackSequencer> seq_;
  std::vector<float> left_;
};

// --- crossfades measured on the air ----------------------------------------------------------

// Music with mix 3.0 s and fade 2.0 s followed by music with fade-in 1.5 s (one table entry
// serves both tracks, so the first one fades in too).
class MusicCrossfadeTest : public SequencerTest {
 protected:
  void SetUp() override {
    SequencerTest::SetUp();
    seq_->Crossfade().entry[kKindMusic] = {3.0f, 2.0f, 1.5f, true, true, true};
    Add(Tone(QStringLiteral("first"), 6.0, 1000));
    Add(Tone(QStringLiteral("second"), 10.0, 3000));
    PlayRow(0);
    Advance(6500);  // the second track plays on until its own mix point at 3.0 + 7.0 s
  }
  static constexpr double kEnd = 6.0;  // effective end of the first track (no silence cut)
};

TEST_F(MusicCrossfadeTest, NextStartsAtTheMixPointAndTheFirstFadesToSilenceAtItsEnd) {
  EXPECT_NEAR(FirstAbove(3000, 0.005, 1.0, 7.0), kEnd - 3.0, 0.06);
  EXPECT_NEAR(Amplitude(1000, 3.5), 0.5, 0.02);
  EXPECT_NEAR(Amplitude(1000, 5.0), 0.25, 0.04);  // halfway through its 2 s fade
  EXPECT_NEAR(LastAbove(1000, 0.005, 3.0, 7.0), kEnd, 0.06);
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(seq_->Other().state, kStateStop);  // stopped when its fade ended
}

TEST_F(MusicCrossfadeTest, MusicFadeInRisesFromSilence) {
  const double onset = FirstAbove(3000, 0.005, 1.0, 7.0);
  EXPECT_NEAR(onset, kEnd - 3.0, 0.06);
  // Linear volume curve: half way up after 0.75 s, full after 1.5 s.
  EXPECT_NEAR(Amplitude(3000, onset + 0.75), 0.25, 0.03);
  EXPECT_NEAR(Amplitude(3000, onset + 1.6), 0.5, 0.02);
  EXPECT_LT(Amplitude(1000, 0.0), 0.05);  // the first track rose from silence too
}

TEST_F(SequencerTest, AllPointsOffLeaveAtMostSixtyMsOfSilence) {
  Add(Tone(QStringLiteral("a"), 1.0, 1000));
  Add(Tone(QStringLiteral("b"), 1.0, 3000));
  PlayRow(0);
  Advance(2500);
  // The longest run of silent samples between the two tracks.
  int longest = 0, run = 0;
  for (int i = kRate / 2; i < kRate * 3 / 2; ++i) {
    run = std::fabs(left_[i]) < 1e-4f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest * 1000.0 / kRate, 60.0);
  EXPECT_GT(FirstAbove(3000, 0.4, 0.9, 1.2), 0);
  EXPECT_TRUE(seq_->Idle());
}

TEST_F(SequencerTest, MixOffFadeOnStartsTheNextRowAtTheEnd) {
  seq_->Crossfade().entry[kKindMusic] = {0.0f, 1.0f, 0.0f, false, true, false};
  Add(Tone(QStringLiteral("a"), 2.0, 1000));
  Add(Tone(QStringLiteral("b"), 1.0, 3000));
  PlayRow(0);
  Advance(3500);
  EXPECT_NEAR(Amplitude(1000, 1.5), 0.25, 0.04);  // fading over its last second
  EXPECT_NEAR(FirstAbove(3000, 0.005, 0.5, 3.0), 2.0, 0.06);
}

// A row whose file only decoding measures starts on its estimate and shows the exact length once
// it is measured, unless the row has meanwhile changed; the next row is measured ahead, so that
// its start finds its exact length.
TEST_F(SequencerTest, ARowMeasuredAsideShowsItsExactLengthAndTheNextIsMeasuredAhead) {
  VALMORA_REQUIRE_TOOL("ffmpeg");
  // FLAC files whose second half is lost: their headers promise 8 s, about 4 s decode.
  QStringList cut;
  for (const char* name : {"cut-a", "cut-b", "cut-c", "cut-d"}) {
    const QString wav = Tone(QString::fromLatin1(name), 8.0, 1000);
    const QString flac = QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".flac"));
    ASSERT_TRUE(testsupport::FfmpegEncode(wav, flac));
    QFile file(flac);
    ASSERT_TRUE(file.resize(file.size() / 2));
    cut << flac;
  }
  const QString estimate = DurationText(8000);
  // As from a playlist file: the rows are added without measuring their files.
  for (const QString& path : cut) main_.AppendRow(MakeFileRow(path, TrackFileInfo{}, kImagePlain));
  TrackMeasurer::Instance().Hold(true);
  PlayRow(0);
  EXPECT_EQ(main_.Row(0).Duration(), estimate);
  TrackMeasurer::Instance().Hold(false);
  seq_->Current().WaitForExactLength();
  const QString exactA = DurationText(FileLengthMs(cut[0]));
  ASSERT_NE(exactA, estimate);
  EXPECT_EQ(main_.Row(0).Duration(), exactA);

  // The next row was measured ahead: it starts on its exact length.
  TrackMeasurer::Instance().WaitIdle();
  Advance(4500);
  ASSERT_EQ(main_.PlayingIndex(), 1);
  EXPECT_TRUE(seq_->Current().LengthExact());
  EXPECT_EQ(main_.Row(1).Duration(), DurationText(FileLengthMs(cut[1])));

  // A row that holds another file by the time the measurement comes keeps what it shows.
  TrackMeasurer::Instance().Hold(true);
  PlayRow(3);  // not measured ahead (the third row was)
  ASSERT_EQ(main_.PlayingIndex(), 3);
  ASSERT_FALSE(seq_->Current().LengthExact());
  TVirtualItem replaced = main_.Row(3);
  replaced.text[kTextPath] = cut[0];
  main_.SetRow(3, replaced);
  TrackMeasurer::Instance().Hold(false);
  seq_->Current().WaitForExactLength();
  EXPECT_EQ(main_.Row(3).Duration(), estimate);
}

TEST_F(SequencerTest, KindAmplificationsComeOnTopOfTheGain) {
  seq_->Settings().advertisementAmp = -6;
  seq_->Settings().jingleAmp = 4;
  seq_->SetGain(-2);  // +2 dB shown
  EXPECT_EQ(seq_->GainText(), QStringLiteral("2 dB"));
  Add(Tone(QStringLiteral("music"), 1.0, 1000, 0.25));
  Add(Tone(QStringLiteral("big commercial"), 1.0, 1000, 0.25));
  Add(Tone(QStringLiteral("station jingle"), 1.0, 1000, 0.25));
  PlayRow(0);
  Advance(3200);
  const double sineDb = 20 * std::log10(0.25 / std::sqrt(2.0));
  const double music = RmsDb(0.3, 0.7);
  EXPECT_NEAR(music - sineDb, 2.0, 0.2);
  EXPECT_NEAR(RmsDb(1.3, 1.7) - music, -6.0, 0.2);
  EXPECT_NEAR(RmsDb(2.3, 2.7) - music, 4.0, 0.2);
}

// --- order of play ---------------------------------------------------------------------------

TEST_F(SequencerTest, NextIndexRules) {
  for (int i = 0; i < 4; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/%1.mp3").arg(i), TrackFileInfo{}));
  EXPECT_EQ(seq_->NextIndex(1), -1);  // nothing playing
  main_.SetPlaying(1);
  EXPECT_EQ(seq_->NextIndex(1), 2);
  EXPECT_EQ(seq_->NextIndex(-1), 0);
  main_.SetNext(3);
  EXPECT_EQ(seq_->NextIndex(-1), 3);  // the mark wins and is consumed
  EXPECT_EQ(main_.NextMark(), -1);
  main_.SelectOnly(2);
  main_.SetNext(2);
  EXPECT_EQ(seq_->NextIndex(0), 2);  // the selected row; its mark is cleared
  EXPECT_EQ(main_.NextMark(), -1);
  main_.ClearSelection();
  EXPECT_EQ(seq_->NextIndex(0), -1);
  main_.SetPlaying(3);
  EXPECT_EQ(seq_->NextIndex(1), -1);
  seq_->SetRepeatPlaylist(true);
  EXPECT_EQ(seq_->NextIndex(1), 0);
  main_.SetPlaying(0);
  EXPECT_EQ(seq_->NextIndex(-1), -1);  // no wrap backwards

  // Random play walks a permutation, except while a block row waits.
  seq_->SetRandomPlay(true);
  EXPECT_FALSE(seq_->RepeatPlaylist());  // one group
  seq_->Random().Seed(7);
  seq_->Random().Rebuild(4);
  QList<int> seen;
  for (int i = 0; i < 4; ++i) seen << seq_->NextIndex(1);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3}));
  main_.SetImageIndex(3, kImageBlockWaiting);
  main_.SetPlaying(1);
  EXPECT_EQ(seq_->NextIndex(1), 2);
  EXPECT_EQ(seq_->NextIndex(-1), 0);
}

TEST_F(SequencerTest, RandomOrderIsRebuiltOnRenumberAndWhenItRunsOut) {
  RandomOrder order;
  order.Seed(3);
  EXPECT_EQ(order.Next(), -1);
  EXPECT_EQ(order.Previous(), -1);
  order.Rebuild(5);
  const int first = order.Order().first();
  EXPECT_EQ(order.Previous(), first);  // cursor -1: the first element
  QList<int> walk;
  for (int i = 0; i < 5; ++i) walk << order.Next();
  EXPECT_EQ(order.Cursor(), -1);  // rebuilt after the last one
  std::sort(walk.begin(), walk.end());
  EXPECT_EQ(walk, (QList<int>{0, 1, 2, 3, 4}));

  for (int i = 0; i < 3; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/%1.mp3").arg(i), TrackFileInfo{}));
  main_.Renumber(QStringLiteral("Треков"));
  EXPECT_EQ(seq_->Random().Size(), 3);
  seq_->SetMainActive(false);
  main_.AppendRow(main_.Row(0));
  main_.Renumber(QStringLiteral("Треков"));
  EXPECT_EQ(seq_->Random().Size(), 3);
}

TEST_F(SequencerTest, PlayWithNothingSelectedFadesOutAndStartsNothing) {
  seq_->Crossfade().entry[kKindMusic] = {0.0f, 1.0f, 0.0f, false, true, false};
  Add(Tone(QStringLiteral("a"), 5.0, 1000));
  PlayRow(0);
  Advance(500);
  main_.ClearSelection();
  seq_->Play();
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_TRUE(seq_->OnAirText().isEmpty());
  EXPECT_TRUE(seq_->Other().fadingOut);  // the old current deck fades over its fade time
  Advance(1100);
  EXPECT_LT(Amplitude(1000, 1.55), 0.005);
  EXPECT_TRUE(seq_->Idle());
}

TEST_F(SequencerTest, BreakWithOnlyOneTrackStopsAfterTheCurrentTrack) {
  Add(Tone(QStringLiteral("a"), 0.5, 1000));
  Add(Tone(QStringLiteral("b"), 0.5, 3000));
  Add(Tone(QStringLiteral("c"), 0.5, 1000));
  seq_->SetBreak(true);
  seq_->SetBreakOnlyOne(true);
  PlayRow(0);
  Advance(1200);
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_EQ(main_.SelectedRows(), (QList<int>{1}));
  EXPECT_FALSE(seq_->Break());
  EXPECT_EQ(hooks_.breakReleased, 1);
  EXPECT_LT(FirstAbove(3000, 0.005, 0.0, 1.2), 0);  // nothing else played
  seq_->Play();  // the next Play plays the following row, and the one after it follows
  EXPECT_EQ(main_.PlayingIndex(), 1);
  Advance(700);
  EXPECT_EQ(main_.PlayingIndex(), 2);
}

TEST_F(SequencerTest, RepeatTrackReplaysTheSelectedRow) {
  Add(Tone(QStringLiteral("a"), 0.5, 1000));
  Add(Tone(QStringLiteral("b"), 0.5, 3000));
  seq_->SetRepeatTrack(true);
  PlayRow(0);
  Advance(1300);
  EXPECT_EQ(main_.PlayingIndex(), 0);  // follow playing row keeps row 0 selected
  EXPECT_EQ(hooks_.report.count(QStringLiteral("a")), 3);
  EXPECT_LT(FirstAbove(3000, 0.005, 0.0, 1.3), 0);
}

TEST_F(SequencerTest, NextAtTheLastRowAndPreviousAtTheFirstLeaveTheListIdle) {
  Add(Tone(QStringLiteral("a"), 5.0, 1000));
  Add(Tone(QStringLiteral("b"), 5.0, 3000));
  PlayRow(1);
  Advance(200);
  seq_->NextTrack();
  EXPECT_EQ(main_.PlayingIndex(), -1);
  seq_->NextTrack();  // acts only while a row is playing
  EXPECT_EQ(main_.PlayingIndex(), -1);
  seq_->SetRepeatPlaylist(true);
  PlayRow(0);
  Advance(200);
  seq_->PreviousTrack();
  EXPECT_EQ(main_.PlayingIndex(), -1);
  Advance(100);
  EXPECT_TRUE(seq_->Idle());
}

TEST_F(SequencerTest, StopFadesThenASecondPressStopsAtOnce) {
  seq_->Crossfade().entry[kKindMusic] = {0.0f, 2.0f, 0.0f, false, true, false};
  Add(Tone(QStringLiteral("a"), 10.0, 1000));
  Add(Tone(QStringLiteral("b"), 10.0, 3000));
  PlayRow(0);
  Advance(1000);
  seq_->Stop();
  EXPECT_TRUE(seq_->StopRequested());
  EXPECT_EQ(main_.PlayingIndex(), -1);
  Advance(1000);
  EXPECT_NEAR(Amplitude(1000, 1.5), 0.375, 0.05);  // fading over 2 s
  seq_->Stop();
  EXPECT_EQ(seq_->Current().state, kStateStop);
  Advance(200);
  EXPECT_LT(Amplitude(1000, 2.05), 0.001);
  EXPECT_LT(FirstAbove(3000, 0.005, 0.0, 2.2), 0);  // the next row never started
}

TEST_F(SequencerTest, StopWithoutSecondPressEndsByTheDecksOwnCue) {
  seq_->Crossfade().entry[kKindMusic] = {3.0f, 1.0f, 0.0f, true, true, false};
  Add(Tone(QStringLiteral("a"), 10.0, 1000));
  Add(Tone(QStringLiteral("b"), 10.0, 3000));
  PlayRow(0);
  Advance(500);
  seq_->Pause();
  EXPECT_EQ(seq_->Current().state, kStatePause);
  Advance(500);
  seq_->Stop();  // a paused deck is resumed so that it can fade
  Advance(1500);
  EXPECT_EQ(seq_->Current().state, kStateStop);
  EXPECT_LT(FirstAbove(3000, 0.005, 0.0, 2.5), 0);
}

// --- unplayable rows --------------------------------------------------------------------------

TEST_F(SequencerTest, UnplayableRowsAreWalkedWithOneReportLineEach) {
  for (int i = 0; i < 40; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/missing%1.mp3").arg(i), TrackFileInfo{}));
  Add(Tone(QStringLiteral("good"), 1.0, 1000));
  PlayRow(0);
  EXPECT_EQ(hooks_.Errors().size(), 40);
  EXPECT_EQ(hooks_.pumps, 40);
  // The code is the audio layer's (any non-zero number).
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Unable to play! Error code =  [1-9][0-9]*\\.$"))
                  .match(hooks_.Errors().first()).hasMatch()) << hooks_.Errors().first().toStdString();
  EXPECT_EQ(main_.PlayingIndex(), 40);
  EXPECT_EQ(seq_->Current().state, kStatePlay);
  EXPECT_FALSE(seq_->Busy());
}

TEST_F(SequencerTest, ALineInputRowWhileTheLineInputIsOffIsReportedAndSkipped) {
  ASSERT_FALSE(ModuleAudioSettings().useLineIn);  // the default: "line.in" opens nothing
  main_.AppendRow(MakeFileRow(QStringLiteral("line.in"), TrackFileInfo{}));
  Add(Tone(QStringLiteral("after"), 1.0, 1000));
  PlayRow(0);
  ASSERT_EQ(hooks_.Errors().size(), 1);
  EXPECT_EQ(hooks_.Errors().first(), QStringLiteral("Unable to play! Error code =  %1.")
                                         .arg(static_cast<int>(audio::Error::NotAvailable)));
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(seq_->Current().state, kStatePlay);
}

TEST_F(SequencerTest, StopDuringTheWalkEndsIt) {
  for (int i = 0; i < 10; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/m%1.mp3").arg(i), TrackFileInfo{}));
  hooks_.onPump = [&] {
    if (hooks_.pumps == 3) seq_->Stop();
  };
  PlayRow(0);
  EXPECT_EQ(hooks_.Errors().size(), 3);
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_FALSE(seq_->Busy());
}

TEST_F(SequencerTest, PlayPressedDuringTheWalkIsTakenUpByTheWalk) {
  for (int i = 0; i < 5; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/m%1.mp3").arg(i), TrackFileInfo{}));
  Add(Tone(QStringLiteral("good"), 1.0, 1000));
  int nested = 0;
  hooks_.onPump = [&] {
    EXPECT_TRUE(seq_->Busy());
    if (hooks_.pumps == 1) {
      main_.SelectOnly(5);
      seq_->PlaySelected();  // re-enters: recorded, not a second walk
      nested = hooks_.pumps;
    }
  };
  PlayRow(0);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(hooks_.Errors().size(), 1);
  EXPECT_EQ(main_.PlayingIndex(), 5);
  EXPECT_EQ(seq_->Current().state, kStatePlay);
}

TEST_F(SequencerTest, AListOfUnplayableRowsWithRepeatPlaylistGoesIdle) {
  for (int i = 0; i < 3; ++i) main_.AppendRow(MakeFileRow(QStringLiteral("/none/m%1.mp3").arg(i), TrackFileInfo{}));
  seq_->SetRepeatPlaylist(true);
  PlayRow(0);
  EXPECT_EQ(hooks_.Errors().size(), 7);
  EXPECT_EQ(main_.PlayingIndex(), -1);
}

// --- block rows and playlist rows -------------------------------------------------------------

TEST_F(SequencerTest, BlockRowsStayWhilePlayingAndGoWhenTheNextRowStarts) {
  Add(Tone(QStringLiteral("before"), 0.3, 1000));
  Add(Tone(QStringLiteral("block1"), 0.3, 1000), kImageBlockWaiting);
  Add(Tone(QStringLiteral("block2"), 0.3, 1000), kImageBlockWaiting);
  Add(Tone(QStringLiteral("after"), 0.3, 1000));
  PlayRow(0);
  Advance(400);
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(main_.Row(1).imageIndex, kImageBlockPlayed);
  Advance(350);
  EXPECT_EQ(main_.PlayingIndex(), 2);
  EXPECT_TRUE(seq_->BlockEnding());
  EXPECT_EQ(main_.Count(), 4);
  Advance(350);
  EXPECT_EQ(main_.Count(), 2);  // the block is gone once "after" started
  EXPECT_EQ(main_.Row(main_.PlayingIndex()).DisplayName(), QStringLiteral("after"));
  EXPECT_EQ(seq_->LastStartedIndex(), main_.PlayingIndex());  // not where it was before the block went
  EXPECT_FALSE(seq_->BlockEnding());
  EXPECT_GE(hooks_.renumbers, 1);
}

TEST_F(SequencerTest, APlaylistRowIsReplacedByItsTracks) {
  const QString a = Tone(QStringLiteral("pa"), 0.3, 1000);
  const QString b = Tone(QStringLiteral("pb"), 0.3, 1000);
  const QString list = station_.Path(QStringLiteral("Temp/inner.m3u"));
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{a, 0, QStringLiteral("pa"), true}, M3uEntry{b, 0, QStringLiteral("pb"), true}}));
  Add(Tone(QStringLiteral("first"), 0.3, 1000));
  TVirtualItem playlistRow = MakePlaylistRow(list);
  playlistRow.imageIndex = kImageBlockWaiting;
  main_.AppendRow(playlistRow);
  Add(Tone(QStringLiteral("last"), 0.3, 1000));
  PlayRow(0);
  Advance(400);
  ASSERT_EQ(main_.Count(), 4);
  EXPECT_EQ(main_.PlayingIndex(), 1);
  EXPECT_EQ(main_.Row(1).Path(), a);
  EXPECT_EQ(main_.Row(2).Path(), b);
  EXPECT_EQ(main_.Row(2).imageIndex, kImageBlockWaiting);  // the row's image is kept
  Advance(700);
  EXPECT_EQ(main_.Row(main_.PlayingIndex()).DisplayName(), QStringLiteral("last"));

  // A playlist that lists itself is reported, not expanded for ever.
  const QString loop = station_.Path(QStringLiteral("Temp/loop.m3u"));
  ASSERT_TRUE(WriteM3u(loop, {M3uEntry{loop, 0, QStringLiteral("loop"), true}}));
  main_.Clear();
  main_.AppendRow(MakePlaylistRow(loop));
  PlayRow(0);
  EXPECT_EQ(hooks_.Errors().size(), 1);
  EXPECT_EQ(main_.PlayingIndex(), -1);
}

TEST_F(SequencerTest, NestedPlaylistsAreReadInPlaceAndCyclesLeftOut) {
  // outer lists itself twice, inner (which lists itself) and a playlist that does not exist.
  const QString a = Tone(QStringLiteral("na"), 0.3, 1000);
  const QString outer = station_.Path(QStringLiteral("Temp/outer.m3u"));
  const QString inner = station_.Path(QStringLiteral("Temp/inner.m3u"));
  const QString missing = station_.Path(QStringLiteral("Temp/missing.m3u"));
  ASSERT_TRUE(WriteM3u(inner, {M3uEntry{a, 0, QStringLiteral("na"), true}, M3uEntry{inner, 0, QString(), false}}));
  ASSERT_TRUE(WriteM3u(outer, {M3uEntry{outer, 0, QString(), false}, M3uEntry{inner, 0, QString(), false},
                               M3uEntry{outer, 0, QString(), false}, M3uEntry{missing, 0, QString(), false}}));
  main_.AppendRow(MakePlaylistRow(outer));
  hooks_.onPump = [&] {
    if (hooks_.pumps > 20) seq_->Stop();  // ends a walk that would not end by itself
  };
  PlayRow(0);
  ASSERT_EQ(main_.Count(), 2);
  EXPECT_EQ(main_.Row(0).Path(), a);
  EXPECT_EQ(main_.Row(1).Path(), missing);  // stays a row: reported when it is reached
  EXPECT_TRUE(hooks_.Errors().isEmpty());
  Advance(400);
  EXPECT_EQ(hooks_.Errors().size(), 1);
  EXPECT_EQ(main_.PlayingIndex(), -1);
}

// Seven playlists each listing the next ten times would make ten million rows: one expansion
// adds at most 100 000, and says so.
TEST_F(SequencerTest, PlaylistsThatMultiplyStopAtTheRowCap) {
  const QString tone = Tone(QStringLiteral("many"), 0.3, 1000);
  QString next = tone;
  for (int level = 6; level >= 0; --level) {
    const QString list = station_.Path(QStringLiteral("Temp/level%1.m3u").arg(level));
    ASSERT_TRUE(WriteM3u(list, QList<M3uEntry>(10, M3uEntry{next, 0, QString(), false})));
    next = list;
  }
  main_.AppendRow(MakePlaylistRow(next));
  PlayRow(0);
  EXPECT_EQ(main_.Count(), 100000);
  EXPECT_EQ(main_.PlayingIndex(), 0);
  EXPECT_EQ(main_.Row(99999).Path(), tone);
  EXPECT_EQ(hooks_.report.filter(QStringLiteral("lists more than 100000 tracks")).size(), 1) << hooks_.report.join('|').toStdString();
}

// --- transport details -----------------------------------------------------------------------

TEST_F(SequencerTest, PositionBarTimeLabelsAndSeeking) {
  Add(Tone(QStringLiteral("long"), 10.0, 1000));
  EXPECT_EQ(seq_->TimeLabels().first, QStringLiteral("00:00.0"));
  EXPECT_EQ(seq_->PositionBarValue(), 0);
  PlayRow(0);
  Advance(2000);
  PlaybackSequencer::TimeTexts t = seq_->TimeLabels();
  EXPECT_EQ(t.first, QStringLiteral("\u2013 00:08.0"));
  EXPECT_EQ(t.second, QStringLiteral("00:02.0"));
  seq_->ToggleTimeShowType();
  EXPECT_EQ(seq_->TimeLabels().first, QStringLiteral("00:02.0"));
  seq_->ToggleSecondTimeLabel();
  EXPECT_FALSE(seq_->TimeLabels().writeSecond);
  EXPECT_EQ(seq_->PositionBarValue(), 200);
  EXPECT_EQ(seq_->SeekBy(5000), 700);
  EXPECT_EQ(seq_->Current().GetPosition(), 7000);
  EXPECT_EQ(seq_->SeekBy(-10000), 0);
  EXPECT_EQ(seq_->SeekBy(60000), 999);
  seq_->SeekToBar(500);
  EXPECT_EQ(seq_->Current().GetPosition(), 5000);
  seq_->Settings().seekAllowed = false;
  seq_->SeekToBar(100);
  EXPECT_EQ(seq_->Current().GetPosition(), 5000);
  EXPECT_TRUE(seq_->StatusText().startsWith(QStringLiteral("Volumes: A: 100 B: ")));
}

TEST_F(SequencerTest, MuteGainVolumeAndBlockOverlay) {
  seq_->SetGain(-5);
  seq_->SetMute(true);
  EXPECT_EQ(seq_->GainPosition(), 25);  // 30 dB quieter
  EXPECT_EQ(seq_->GainForProfile(), -5);
  EXPECT_EQ(seq_->Current().amplificationDb.load(), -25);
  seq_->SetMute(false);
  EXPECT_EQ(seq_->GainPosition(), -5);
  seq_->SetGain(10);
  seq_->SetMute(true);
  EXPECT_EQ(seq_->GainPosition(), 30);  // the control's range
  seq_->SetMute(false);
  EXPECT_EQ(seq_->SetMasterVolume(999), QStringLiteral("Volume: 100"));
  EXPECT_EQ(seq_->SetMasterVolume(0), QStringLiteral("Volume: 0"));
  EXPECT_EQ(audio::GlobalStreamVolume(), 0);
  seq_->SetMasterVolume(999);

  Add(Tone(QStringLiteral("a"), 1.0, 1000));
  main_.SelectOnly(0);
  seq_->SetBlockOverlay(true);
  EXPECT_FALSE(seq_->PlaySelected());
  EXPECT_EQ(main_.PlayingIndex(), -1);
}

TEST_F(SequencerTest, FadeInAboveTenSecondsIsClampedAndOwnPointsComeFromTheName) {
  seq_->Crossfade().entry[kKindMusic] = {0.0f, 0.0f, 12.0f, false, false, true};
  Add(Tone(QStringLiteral("slow"), 0.5, 1000));
  PlayRow(0);
  EXPECT_FLOAT_EQ(seq_->Crossfade().entry[kKindMusic].fadeIn, 10.0f);
  main_.AppendRow(MakeFileRow(Tone(QStringLiteral("own *1.5"), 3.0, 1000)));
  PlayRow(1);
  EXPECT_EQ(seq_->CurrentKind(), kKindOwnMixPoint);
  EXPECT_FLOAT_EQ(seq_->Current().mixThresholdMs, 1500.0f);
  EXPECT_FLOAT_EQ(seq_->Current().fadeThresholdMs, 1500.0f);
  EXPECT_EQ(seq_->Current().fadeOutMs, 1500);
  // A point too long for an int of ms saturates rather than turning negative.
  main_.AppendRow(MakeFileRow(Tone(QStringLiteral("huge *9999999"), 0.5, 1000)));
  PlayRow(2);
  EXPECT_EQ(seq_->Current().fadeOutMs, std::numeric_limits<int32_t>::max());
}

// --- valmora render ---------------------------------------------------------------------------

TEST(OfflineRender, RendersThePlaylistWithTheProfilesCrossfades) {
  EnsureApp();
  testsupport::TempStation station;
  const QString a = station.Path(QStringLiteral("Temp/a.wav"));
  const QString b = station.Path(QStringLiteral("Temp/Big commercial.wav"));
  ASSERT_TRUE(testsupport::WriteWav(a, testsupport::MakeTone({{2.0, 1000, 0.5}}, kRate, 2), kRate, 2));
  ASSERT_TRUE(testsupport::WriteWav(b, testsupport::MakeTone({{1.0, 1000, 0.5}}, kRate, 2), kRate, 2));
  const QString list = station.Path(QStringLiteral("Temp/show.m3u"));
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{a, 2, QStringLiteral("a"), true},
                              M3uEntry{QStringLiteral("/none/gone.mp3"), 0, QStringLiteral("gone"), true},
                              M3uEntry{b, 1, QStringLiteral("b"), true}}));
  // The profile: music mixes 0.5 s before its end.
  IniFile profile(station.Path(QStringLiteral("Profile/Evening.prf")));
  CrossfadeTable table;
  table.entry[kKindMusic] = {0.5f, 0.0f, 0.0f, true, false, false};
  SaveCrossfadeSection(profile, table, QStringLiteral("x"));
  ASSERT_TRUE(profile.Save());

  const QString out = station.Path(QStringLiteral("Temp/air.wav"));
  QStringList lines;
  QString error;
  OfflineRenderOptions options;
  options.playlist = list;
  options.out = out;
  options.profileName = QStringLiteral("Evening");
  ASSERT_EQ(RenderPlaylistOffline(options, [&](const QString& l) { lines << l; }, &error), 0) << error.toStdString();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QStringLiteral("{\"t_ms\":0,\"event\":\"report\",\"row\":0,\"text\":\"a\"}"));
  EXPECT_TRUE(lines.contains(QStringLiteral("{\"t_ms\":0,\"event\":\"start\",\"row\":0,\"text\":\"a\"}")));
  const QString cue = lines.filter(QStringLiteral("\"cue1\"")).value(0);
  EXPECT_TRUE(cue.startsWith(QStringLiteral("{\"t_ms\":15"))) << cue.toStdString();  // 1.5 s
  EXPECT_EQ(lines.filter(QStringLiteral("\"error\",\"row\":1,\"text\":\"Unable to play! Error code =  ")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("\"cue1\",\"row\":0,\"text\":\"a\"")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("\"start\",\"row\":2,\"text\":\"Big commercial\"")).size(), 1);
  EXPECT_TRUE(lines.last().contains(QStringLiteral("\"event\":\"idle\"")));
  // 1.5 s of the first track, then the whole second one: about 2.5 s of air.
  const qint64 bytes = QFileInfo(out).size();
  EXPECT_NEAR(bytes / (kRate * 2 * 4.0), 2.5, 0.1);

  // A time limit stops the air; a missing playlist is an error.
  lines.clear();
  options.seconds = 0.5;
  ASSERT_EQ(RenderPlaylistOffline(options, [&](const QString& l) { lines << l; }, &error), 0);
  EXPECT_NEAR(QFileInfo(out).size() / (kRate * 2 * 4.0), 0.5, 0.01);
  EXPECT_TRUE(lines.filter(QStringLiteral("idle")).isEmpty());
  options.playlist = station.Path(QStringLiteral("Temp/none.m3u"));
  EXPECT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 1);
  EXPECT_TRUE(error.contains(QStringLiteral("none.m3u")));
  audio::FreeAll();
}

// Out of memory inside the sequencer is reported and the air goes on, as on air; the render
// still ends with an error.
TEST(OfflineRender, AnAllocationFailureIsAnError) {
  EnsureApp();
  testsupport::TempStation station;
  const QString a = station.Path(QStringLiteral("Temp/a.wav"));
  ASSERT_TRUE(testsupport::WriteWav(a, testsupport::MakeTone({{0.3, 1000, 0.5}}, kRate, 2), kRate, 2));
  const QString list = station.Path(QStringLiteral("Temp/show.m3u"));
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{a, 0, QStringLiteral("a"), true}}));
  OfflineRenderOptions options;
  options.playlist = list;
  options.out = station.Path(QStringLiteral("Temp/air.wav"));
  QString error;
  const auto failOnStart = [](const QString& line) {
    if (line.contains(QStringLiteral("\"event\":\"start\""))) throw std::bad_alloc();
  };
  EXPECT_EQ(RenderPlaylistOffline(options, failOnStart, &error), 1);
  EXPECT_TRUE(error.contains(QStringLiteral("out of memory"))) << error.toStdString();
  EXPECT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 0);  // only that render failed
  audio::FreeAll();
}

}  // namespace
