// Files over the air on the offline device: the music level while jingles and schedule windows
// play, measured on the rendered air; the jingle slots.
#include "player/automation/tests/air_fixture.h"

using scheduletest::AirTest;

namespace {

class OverTheAir : public AirTest {
 protected:
  void SetUp() override {
    AirTest::SetUp();
    Add(Tone("music", 30.0, 437, 0.5));
    PlayRow(0);
  }
  // The music's own largest sample-to-sample step: a sine of peak 0.5 at 437 Hz (not a whole
  // number of periods in a 50 ms tick, so a level change does not always meet a zero crossing).
  static double MusicStep() { return 0.5 * 2 * M_PI * 437 / scheduletest::kRate; }
};

}  // namespace

TEST_F(OverTheAir, AboveAirEventLowersTheMusicToItsLevelWithoutAClick) {
  ScheduleEvent e;
  e.when = OleDateFromLocal(clock_.Local().addSecs(2));
  e.aboveAir = true;
  e.level = 30;
  e.target = Tone("bed", 2.0, 0, 0);  // silence over the air: what is heard is the music alone
  schedule_.Append(e);
  runner_->SetRunning(true);
  Advance(1000);
  EXPECT_NEAR(Amplitude(437, 0.8), 0.5, 0.01);
  Advance(1000);  // fired at the first tick within 0.7776 s of its time
  ASSERT_EQ(jingles_->OpenCount(), 1);
  EXPECT_EQ(jingles_->Players()[0]->Caption(), "Schedule: bed");
  Advance(3000);
  EXPECT_NEAR(Amplitude(437, 2.0), 0.15, 0.005);
  EXPECT_NEAR(Amplitude(437, 4.5), 0.5, 0.01);
  EXPECT_EQ(jingles_->OpenCount(), 0);
  EXPECT_EQ(music_.Level(), 100);
  EXPECT_LE(LargestStep(0.5, 5.0), MusicStep() * 1.01);
  EXPECT_TRUE(hooks_.report.contains("[Above air] " + e.target));
}

TEST_F(OverTheAir, TwoJinglesAtOnceBringTheMusicBackOnlyAfterBothEnd) {
  jingles_->SetMusicLevelWhilePlaying(40);
  jingles_->SetSlot(3, Tone("sting", 1.0, 0, 0));
  Advance(500);
  ASSERT_NE(jingles_->PlayJingl(3), nullptr);
  Advance(500);
  ASSERT_NE(jingles_->PlayJingl(3), nullptr);
  EXPECT_EQ(jingles_->OpenCount(), 2);
  Advance(700);  // the first one has ended
  EXPECT_EQ(jingles_->OpenCount(), 1);
  Advance(800);
  EXPECT_EQ(jingles_->OpenCount(), 0);
  EXPECT_NEAR(Amplitude(437, 0.8), 0.2, 0.005);
  EXPECT_NEAR(Amplitude(437, 1.8), 0.2, 0.005);
  EXPECT_NEAR(Amplitude(437, 2.3), 0.5, 0.01);
  EXPECT_LE(LargestStep(0.2, 2.5), MusicStep() * 1.01);
  EXPECT_EQ(hooks_.report.filter("[Jingle] ").size(), 2);
}

TEST_F(OverTheAir, JingleAtFullLevelOrUnplayableLeavesTheMusicAlone) {
  jingles_->SetSlot(1, Tone("full", 1.0, 1000, 0.1));
  JinglePlayer* full = jingles_->PlayJingl(1);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->Playing());
  EXPECT_EQ(music_.HolderCount(), 0);

  jingles_->SetMusicLevelWhilePlaying(40);
  jingles_->SetSlot(2, station_.Path("Temp/missing.mp3"));
  ASSERT_NE(jingles_->PlayJingl(2), nullptr);
  EXPECT_EQ(music_.Level(), 100);
  Advance(50);
  EXPECT_EQ(jingles_->OpenCount(), 1);  // the unplayable one closed at its first tick
  EXPECT_EQ(hooks_.report.filter("Unable to play!").size(), 1);
  EXPECT_EQ(jingles_->PlayJingl(5), nullptr);  // an empty slot does nothing
}

TEST_F(OverTheAir, ClosingEveryWindowBeforeShutdownKeepsTheMainOutput) {
  jingles_->SetMusicLevelWhilePlaying(50);
  jingles_->SetSlot(4, Tone("long", 10.0, 0, 0));
  jingles_->PlayJingl(4);
  jingles_->PlayAboveAir(Tone("bed", 10.0, 0, 0), 20, "Schedule: bed");
  Advance(500);
  EXPECT_EQ(music_.Level(), 20);
  jingles_->Close(jingles_->Players()[1].get());  // the schedule window goes first
  EXPECT_EQ(music_.Level(), 50);                  // the jingle still holds the music down
  jingles_->CloseAll();
  EXPECT_EQ(music_.Level(), 100);
  Advance(500);
  EXPECT_NEAR(Amplitude(437, 0.9), 0.5, 0.01);  // the main decks still play on the output
}

TEST_F(OverTheAir, JingleVolumeAppliesToOrdinaryJinglesOnly) {
  jingles_->SetJingleVolume(30);
  jingles_->SetSlot(6, Tone("six", 2.0, 1000, 0.1));
  EXPECT_EQ(jingles_->PlayJingl(6)->Deck().GetVolume(), 30);
  EXPECT_EQ(jingles_->PlayAboveAir(Tone("bed", 2.0, 0, 0), 100, "x")->Deck().GetVolume(), 100);
  // A relative slot path is the program folder's.
  jingles_->SetSlot(7, "Temp\\six.wav");
  EXPECT_EQ(jingles_->PlayJingl(7)->File(), station_.Path("Temp/six.wav"));
}
