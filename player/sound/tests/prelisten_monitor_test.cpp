// The pre-listen monitor on the offline device: stereo split (monitor left, air right, the pan
// given back at closing), the progress and seeking, the end closing it, one monitor at a time and
// the refusal to pre-listen on the on-air output.
#include <gtest/gtest.h>

#include "common/audio/audio_device.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/engine/audio_engine.h"
#include "common/testsupport/testsupport.h"
#include "player/sound/prelisten_monitor.h"

namespace {

constexpr int kRate = 44100;

class PrelistenMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(audio::DeviceInit(1, kRate));
    a_ = std::make_unique<TAudioEngine>(nullptr);
    b_ = std::make_unique<TAudioEngine>(nullptr);
    air_ = station_.Path(QStringLiteral("Temp/air.wav"));
    monitored_ = station_.Path(QStringLiteral("Temp/monitored.wav"));
    ASSERT_TRUE(testsupport::WriteWav(air_, testsupport::MakeTone({{10.0, 440, 0.25}}, kRate, 2), kRate, 2, true));
    ASSERT_TRUE(testsupport::WriteWav(monitored_, testsupport::MakeTone({{2.0, 1000, 0.25}}, kRate, 2), kRate, 2, true));
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    audio::FreeAll();
    audio::SetOfflineRendering(false);
  }
  std::vector<float> Render(double seconds, PrelistenMonitor* monitor = nullptr) {
    std::vector<float> out, block(size_t(kRate / 20) * 2);
    for (int i = 0; i < int(seconds * 20 + 0.5); ++i) {
      audio::Render(kRate / 20, block.data());
      out.insert(out.end(), block.begin(), block.end());
      if (monitor) monitor->Tick();
    }
    return out;
  }
  static double Amp(const std::vector<float>& s, double hz, int channel) {
    return signal_measure::ToneAmplitude(s, 2, channel, hz, kRate, 0, s.size() / 2);
  }

  testsupport::TempStation station_;
  std::unique_ptr<TAudioEngine> a_, b_;
  QString air_, monitored_;
};

TEST_F(PrelistenMonitorTest, StereoSplitPutsTheMonitorLeftAndTheAirRightThenGivesThePanBack) {
  a_->SetPan(-40);
  b_->SetPan(-40);
  a_->Play(air_, false);
  PrelistenMonitor monitor(*a_, *b_, 1, 2);
  std::vector<bool> splits;
  monitor.onSplit = [&](bool on) { splits.push_back(on); };
  ASSERT_EQ(monitor.Open(monitored_, kStereoSplit, 30), PrelistenMonitor::OpenResult::Opened);
  EXPECT_EQ(monitor.Open(monitored_, kStereoSplit, 30), PrelistenMonitor::OpenResult::AlreadyOpen);
  Render(0.1);  // the pan slides settle
  const std::vector<float> out = Render(0.5, &monitor);
  EXPECT_GT(Amp(out, 1000, 0), 0.05);  // the monitor, left only
  EXPECT_LT(Amp(out, 1000, 1), 1e-3);
  EXPECT_GT(Amp(out, 440, 1), 0.2);    // the air, right only
  EXPECT_LT(Amp(out, 440, 0), 1e-3);
  EXPECT_EQ(monitor.Volume(), 30);

  // A click in the middle of the bar seeks to half the file.
  EXPECT_EQ(monitor.SeekToBar(50, 100), 500);
  Render(0.1, &monitor);
  EXPECT_NEAR(monitor.Progress(), 550, 30);
  // The file ends: the monitor closes by itself and the air has its pan again.
  int ticks = 0;
  while (monitor.IsOpen() && ticks++ < 60) Render(0.05, &monitor);
  EXPECT_FALSE(monitor.IsOpen());
  EXPECT_EQ(a_->pan, -40);
  EXPECT_EQ(b_->pan, -40);
  EXPECT_EQ(splits, (std::vector<bool>{true, false}));
  EXPECT_EQ(a_->state, kStatePlay);  // the air plays on
}

TEST_F(PrelistenMonitorTest, RefusesTheOnAirOutputAndReportsAFileThatWillNotPlay) {
  PrelistenMonitor sameDevice(*a_, *b_, 1, 1);
  EXPECT_EQ(sameDevice.Open(monitored_, 0x2000000, 100), PrelistenMonitor::OpenResult::OnAirOutput);
  EXPECT_FALSE(sameDevice.IsOpen());
  PrelistenMonitor monitor(*a_, *b_, 1, 2);
  int error = 0;
  EXPECT_EQ(monitor.Open(station_.Path(QStringLiteral("Temp/none.mp3")), kStereoSplit, 100, &error),
            PrelistenMonitor::OpenResult::PlayError);
  EXPECT_NE(error, 0);
  EXPECT_FALSE(monitor.IsOpen());
  EXPECT_EQ(a_->pan, 0);  // a failed split gives the pan back too
}

}  // namespace
