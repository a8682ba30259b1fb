// The Sound tab and the "Additional FX" window in the main window offscreen: the controls reach
// both decks and the air, the profile round trip of the equalizer and effects, and a picture of
// each (PNG files in the build folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "common/audio/audio_device.h"
#include "common/audio/effects/tests/signal_measure.h"
#include "common/audio/tests/fake_mixer.h"
#include "common/engine/line_in.h"
#include "common/engine/deck_sound.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/effects_window.h"
#include "player/app/level_views.h"
#include "player/app/monitor_window.h"
#include "player/sound/prelisten_monitor.h"
#include <QKeyEvent>
#include "player/app/main_window.h"
#include "player/app/sound_tab.h"
#include "common/settings/ini_file.h"
#include "player/frame/profile_data.h"
#include "player/sound/sound_controls.h"
#include "ui/labelled_slider.h"
#include "ui/vx_list_view.h"

namespace {

constexpr int kRate = 44100;

// Every test gets its own window over a fresh temporary station. tab_ is borrowed from the window,
// so it must not be used after window_ is reset.
class SoundTabTest : public ::testing::Test {
 protected:
  // The application object has to exist before any widget, and offline rendering is chosen before
  // the window is built, so that sound advances only when a test renders it.
  void SetUp() override {
    testsupport::GuiApplication();
    audio::SetOfflineRendering(true);
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
    tab_ = window_->SoundTab();
    ASSERT_NE(tab_, nullptr);
  }
  // The window goes first, so that nothing in it still holds audio streams when they are all
  // freed.
  void TearDown() override {
    window_.reset();
    audio::FreeAll();
  }
  // Puts a 1 kHz tone with a peak of 0.3 on air from the main list. It returns void because the
  // ASSERT macros need that.
  void PlayTone() {
    const QString path = station_.Path(QStringLiteral("Temp/tone.wav"));
    ASSERT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{20.0, 1000, 0.3}}, kRate, 2), kRate, 2));
    window_->AddPaths(window_->MainList(), {path});
    window_->MainList().SelectOnly(0);
    window_->Sequencer().PlaySelected();
    // Four blocks of 2205 frames, 50 ms each, bring the track 0.2 s in. No event loop runs here,
    // so the work of the timers is called by hand after each block.
    for (int i = 0; i < 4; ++i) {
      audio::Render(kRate / 20);
      window_->Sequencer().TickDecks();
      window_->maintimerTimer();
    }
  }
  // Finds a control by its object name; a renamed control gives null and the caller's dereference
  // crashes the test.
  template <typename T>
  T* Child(const QString& name) {
    return window_->findChild<T*>(name);
  }

  testsupport::TempStation station_;
  std::unique_ptr<TForm1> window_;
  TSoundTab* tab_ = nullptr;
};

TEST_F(SoundTabTest, BandSlidersSwitchAndToneControlsReachBothDecks) {
  PlayTone();
  TAudioEngine& a = window_->Sequencer().Deck(0);
  TAudioEngine& b = window_->Sequencer().Deck(1);
  // A band slider's position is the negated gain.
  tab_->BandSlider(5)->setValue(-4);
  EXPECT_EQ(a.equalizerGains[5], 4);
  EXPECT_EQ(b.equalizerGains[5], 4);
  EXPECT_EQ(Child<QLabel>(QStringLiteral("leq5"))->text(), QStringLiteral("+4"));
  EXPECT_EQ(Child<QLabel>(QStringLiteral("l_eq6"))->text(), QStringLiteral("2K"));
  // Off sends gain 0 to the deck but leaves the slider at -4, which is why switching on again can
  // bring back 4.
  tab_->EqualizerSwitch()->click();  // off
  EXPECT_EQ(a.equalizerGains[5], 0);
  EXPECT_EQ(tab_->BandSlider(5)->value(), -4);
  tab_->EqualizerSwitch()->click();  // on
  EXPECT_EQ(a.equalizerGains[5], 4);

  tab_->PanSlider()->setValue(-100);
  EXPECT_EQ(a.pan, -100);
  EXPECT_EQ(b.pan, -100);
  EXPECT_EQ(Child<QLabel>(QStringLiteral("Label13"))->text(), QStringLiteral("-100"));
  // A right click returns the pan to the centre.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  // sendEvent delivers the event before it returns and does not take it over, so an event on the
  // stack will do and the pan can be checked at once.
  QApplication::sendEvent(tab_->PanSlider(), &press);
  EXPECT_EQ(a.pan, 0);
  // The sample-rate slider follows the track on deck A: 0.5..1.5 x 44 100 Hz.
  EXPECT_EQ(tab_->SampleSlider()->minimum(), 441);
  EXPECT_EQ(tab_->SampleSlider()->maximum(), 1323);
  EXPECT_EQ(Child<QLabel>(QStringLiteral("Label42"))->text(), QStringLiteral("44100 Hz"));
  // The gain and Mute sit on this tab.
  EXPECT_EQ(window_->findChild<QSlider*>(QStringLiteral("GainSlider"))->parentWidget(), tab_);
}

TEST_F(SoundTabTest, EffectsWindowAttachesAndTheProfileKeepsEverything) {
  PlayTone();
  TAudioEngine& a = window_->Sequencer().Deck(0);
  // The effects window is reached through its button first, as an operator would do it, and only
  // then asked for.
  window_->findChild<QPushButton*>(QStringLiteral("btnAddEffect"))->click();
  TAdditionalFxWindow* fx = window_->EffectsWindow();
  ASSERT_NE(fx, nullptr);
  // The wet share is set while Echo is still off; the check below proves that a value chosen
  // beforehand is in force once the effect is attached.
  fx->Bar(QStringLiteral("ecwet"))->SetValue(40);
  fx->OnButton(DeckEffect::Echo)->click();
  fx->OnButton(DeckEffect::AutoAmp)->click();
  // Effects are checked on the deck on air, which need not be deck 0; `a` serves only for the
  // equalizer, whose gains go to both decks.
  TAudioEngine& current = window_->Sequencer().Current();
  EXPECT_TRUE(EffectAttached(current, DeckEffect::Echo));
  EXPECT_EQ(SoundOf(current)->Echo().wetDryMixPercent, 40.0f);
  // The timer refreshes the read-out. No audio has been rendered since AutoAmp was switched on, so
  // its gain still stands at x1.00.
  window_->maintimerTimer();
  EXPECT_EQ(Child<QLabel>(QStringLiteral("AutoAmpLabel"))->text(), QStringLiteral("x1.00"));
  EXPECT_EQ(fx->Bar(QStringLiteral("rvtime"))->ValueText(), QStringLiteral("1000.000 ms"));

  window_->resize(799, 573);
  window_->show();
  // The tab has to be the current page, or the picture of the main window would show another one.
  window_->findChild<QTabWidget*>(QStringLiteral("PlayerTabs"))->setCurrentWidget(tab_);
  fx->show();
  QApplication::processEvents();
  EXPECT_TRUE(window_->grab().save(QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_sound_tab.png")));
  EXPECT_TRUE(fx->grab().save(QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_effects_window.png")));

  // The profile round trip: what is gathered is applied again as it was.
  tab_->BandSlider(2)->setValue(3);
  ProfileData data = DefaultProfile(station_.Folder());
  ProfileLiveState live;
  window_->GatherProfile(data, live);
  EXPECT_TRUE(data.echo.on);
  EXPECT_EQ(data.equalizerSettings.size(), 48);
  // The live state is moved away from what was gathered: Echo off, band 2 at 0. Without this the
  // checks after ApplyProfile would pass even if it did nothing.
  fx->OnButton(DeckEffect::Echo)->click();
  tab_->BandSlider(2)->setValue(0);
  EXPECT_FALSE(EffectAttached(current, DeckEffect::Echo));
  window_->ApplyProfile(data, ProfileApplyInfo{});
  EXPECT_TRUE(EffectAttached(current, DeckEffect::Echo));
  EXPECT_EQ(tab_->BandSlider(2)->value(), 3);
  // The slider came back to 3, and the engine holds the negated value, so applying a profile
  // reaches the deck and not just the control.
  EXPECT_EQ(a.equalizerGains[2], -3);
  EXPECT_TRUE(fx->OnButton(DeckEffect::Echo)->isChecked());
}

TEST_F(SoundTabTest, MetersAndSpectrumFollowDeckAAndDrawAPicture) {
  PlayTone();
  // Ten blocks of 50 ms give half a second of steady tone, with the meter and spectrum timers run
  // by hand after each.
  for (int i = 0; i < 10; ++i) {
    audio::Render(kRate / 20);
    window_->levelTimerTimer();
    window_->vistimerTimer();
  }
  // A 0.3 peak is a third of the box.
  const LevelMeters& meters = tab_->Meters()->Meters();
  // int(0.3 * 109) is 32, so 30 to 34 pass.
  EXPECT_NEAR(meters.left, int(0.3 * 109), 2);
  // With a steady tone the peak mark has nothing to fall back from and rests on the level itself.
  EXPECT_EQ(meters.peakLeft, meters.left);
  TSpectrum& spectrum = window_->SpectrumView()->Spectrum();
  int loudest = 0;
  // The strict comparison keeps the lower bar when two are equally high, so a flat spectrum would
  // give bar 0 and fail the check.
  for (int i = 1; i < 128; ++i)
    if (spectrum.Bar(i) > spectrum.Bar(loudest)) loudest = i;
  // 1 kHz sits in FFT bin 1000 / (44100 / 512) = 11.6, shown by bar 6 (step 2).
  EXPECT_EQ(loudest, 6);
  QImage picture(420, kMeterHeight, QImage::Format_RGB32);
  picture.fill(Qt::darkGray);
  {
    // The painter lives in its own block because it must finish with the image before the image is
    // saved.
    QPainter p(&picture);
    p.drawImage(0, 0, tab_->Meters()->Picture());
    p.drawImage(40, 0, spectrum.Frame());
  }
  EXPECT_TRUE(picture.save(QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_meters_spectrum.png")));
  // A click switches the spectrum off; nothing is drawn then.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_->SpectrumView(), &click);
  EXPECT_FALSE(window_->SpectrumView()->Visualization());
  // One more tick after the click shows that the timer no longer draws. qRgb gives an opaque
  // colour, so the pixel must be opaque black.
  window_->vistimerTimer();
  EXPECT_EQ(spectrum.Frame().pixel(20, 40), qRgb(0, 0, 0));
}

TEST_F(SoundTabTest, MicButtonSwitchesTheMixerLineOrIsDisabledWithoutOne) {
  auto owned = std::make_unique<FakeMixer>(FakeMixer::Typical());
  // The plain pointer is kept because ownership moves to the station mixer in the next line; it is
  // good only while this fake stays installed.
  FakeMixer* mixer = owned.get();
  SetStationMixer(std::move(owned));
  ProfileData data = DefaultProfile(station_.Folder());
  // Destination 0 and control 2 are the same indexes as destinations[0].lines[2], which the checks
  // below read.
  data.recDestination = 0;
  data.recControl = 2;  // "Mic" of the speakers
  window_->ApplyProfile(data, ProfileApplyInfo{});
  QToolButton* mic = tab_->MicButton();
  EXPECT_TRUE(mic->isEnabled());
  // The first click opens the microphone by taking the mute off its line; the second one, further
  // down, puts it back.
  mic->click();
  EXPECT_FALSE(mixer->destinations[0].lines[2].state.mute);
  // The microphone follows the master volume while it is on.
  window_->SetMasterVolumePosition(499);
  // Position 499 is expected to give 500 thousandths of the full 65536, which is 32768.
  EXPECT_EQ(mixer->destinations[0].lines[2].state.left, (500 * 65536) / 1000);
  mic->click();
  EXPECT_TRUE(mixer->destinations[0].lines[2].state.mute);
  data.recControl = 9;  // no such line
  window_->ApplyProfile(data, ProfileApplyInfo{});
  EXPECT_FALSE(mic->isEnabled());
  // Takes the fake out again so that it does not outlast this test; `mixer` must not be used from
  // here on.
  SetStationMixer(nullptr);
}

TEST_F(SoundTabTest, MonitorOpensOnceFromTempAndClosingGivesTheAirItsPan) {
  PlayTone();
  ProfileData data = DefaultProfile(station_.Folder());
  data.secondaryOutput = kStereoSplit;
  data.rearVolume = 70;
  window_->ApplyProfile(data, ProfileApplyInfo{});
  // -40 differs both from the centre and from the 100 that the split sets, so the check after
  // closing can only pass when the operator's own pan is restored.
  tab_->PanSlider()->setValue(-40);
  const QString file = station_.Path(QStringLiteral("Temp/monitor.wav"));
  ASSERT_TRUE(testsupport::WriteWav(file, testsupport::MakeTone({{3.0, 660, 0.3}}, kRate, 2), kRate, 2));
  window_->AddPaths(window_->TempList(), {file});
  // A double click on the Temp row opens the monitor; a second one is refused while it is open.
  emit window_->TempView()->RowDoubleClicked(0);
  TRearPlay* monitor = window_->MonitorWindow();
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->windowTitle(), QStringLiteral("monitor.wav"));
  EXPECT_FALSE(window_->OpenMonitor(window_->TempList(), 0));
  // With the stereo split the air is moved wholly to one side while the monitor is open, and the
  // pan slider is locked so that it cannot undo this.
  EXPECT_EQ(window_->Sequencer().Deck(0).pan, 100);
  EXPECT_FALSE(tab_->PanSlider()->isEnabled());
  EXPECT_EQ(monitor->VolumeSlider()->value(), 70);
  // Moves away from the profile's 70, so that the gathered 30 further down must come from this
  // slider.
  monitor->VolumeSlider()->setValue(30);
  monitor->show();
  QApplication::processEvents();
  EXPECT_TRUE(monitor->grab().save(QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_monitor_window.png")));
  // Esc closes it: the air has its pan again and the next monitor starts at 30.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(monitor, &esc);
  // Runs whatever closing has left to the event loop before the window pointer is checked.
  // `monitor` is not used after this.
  QApplication::processEvents();
  EXPECT_EQ(window_->MonitorWindow(), nullptr);
  EXPECT_EQ(window_->Sequencer().Deck(0).pan, -40);
  EXPECT_TRUE(tab_->PanSlider()->isEnabled());
  ProfileLiveState live;
  window_->GatherProfile(data, live);
  EXPECT_EQ(data.rearVolume, 30);
  // The file runs to its end: the window closes by itself.
  ASSERT_TRUE(window_->OpenMonitor(window_->TempList(), 0));
  // 80 blocks of 50 ms allow 4 s for a 3 s file, so a monitor that fails to close ends in a failed
  // check, not an endless loop. The pointer is fetched anew in each pass because the window may
  // vanish during the events.
  for (int i = 0; i < 80 && window_->MonitorWindow(); ++i) {
    audio::Render(kRate / 20);
    window_->MonitorWindow()->timerTick();
    QApplication::processEvents();
  }
  EXPECT_EQ(window_->MonitorWindow(), nullptr);
}

// Does without the fixture because the recording hooks and system.ini must be in place before the
// window is constructed.
TEST(SoundTabLineInput, LineInputRowPlaysTheRecordedToneThroughTheDecks) {
  testsupport::GuiApplication();
  testsupport::TempStation station;
  audio::SetOfflineRendering(true);
  // A recording device that gives a 1 kHz tone at 0.25.
  class ToneRecorder : public audio::Recorder {
   public:
    int SampleRate() const override { return kRate; }
    int Channels() const override { return 2; }
    size_t Available() const override { return 8192; }
    size_t Read(float* samples, size_t count) override {
      // Writes the same value to the left and right sample of a frame. frame_ runs on from one
      // read to the next, so the sine has no jump between blocks.
      for (size_t i = 0; i + 1 < count; i += 2, ++frame_)
        samples[i] = samples[i + 1] = float(0.25 * std::sin(2 * M_PI * 1000.0 * double(frame_) / kRate));
      return count;
    }
    // Claims to have skipped without moving frame_, so the tone stays continuous.
    size_t Skip(size_t count) override { return count; }
   private:
    size_t frame_ = 0;
  };
  // Both factories ignore the device number and hand out fakes, so the test needs no sound card.
  SetLineInRecording([](int) -> std::unique_ptr<audio::Recorder> { return std::make_unique<ToneRecorder>(); },
                     [](int) -> std::unique_ptr<audio::SoundCardMixer> { return std::make_unique<FakeMixer>(FakeMixer::Typical()); });
  IniFile system(station.Path(QStringLiteral("system.ini")));
  system.WriteBool(QStringLiteral("Options"), QStringLiteral("UseLineIn"), true);
  ASSERT_TRUE(system.Save());
  {
    // The window lives in an inner block, so it is gone before the hooks are cleared and the audio
    // is freed.
    TForm1 window(TForm1::Options{false});
    // No file is written at this path; the row is accepted all the same.
    window.AddPaths(window.MainList(), {station.Path(QStringLiteral("line.in"))});
    ASSERT_EQ(window.MainList().Count(), 1);
    window.MainList().SelectOnly(0);
    window.Sequencer().PlaySelected();
    // A block holds 2205 stereo frames, 4410 floats; twenty of them make one second.
    std::vector<float> out, block(size_t(kRate / 20) * 2);
    for (int i = 0; i < 20; ++i) {
      audio::Render(kRate / 20, block.data());
      out.insert(out.end(), block.begin(), block.end());
      window.Sequencer().TickDecks();
    }
    EXPECT_EQ(window.Sequencer().Current().state, kStatePlay);
    // Measures only the second half of that second, leaving the start of playback out of the
    // result.
    EXPECT_NEAR(signal_measure::ToneAmplitude(out, 2, 0, 1000, kRate, kRate / 2, kRate / 2), 0.25, 0.03);
  }
  // Clears the line input and both hooks, so that tests run later in this process do not meet the
  // fakes.
  SetLineInput(nullptr);
  SetLineInRecording({}, {});
  audio::FreeAll();
}

}  // namespace

TEST_F(SoundTabTest, AutoAmpReadOutShowsTheGainOfTheDeckOnAir) {
  // Switched on before the track starts; the first track goes on air on the second main deck, so
  // a read-out tied to the first deck would stay at x1.00 while the quiet tone is raised.
  window_->findChild<QPushButton*>(QStringLiteral("btnAddEffect"))->click();
  window_->EffectsWindow()->OnButton(DeckEffect::AutoAmp)->click();
  PlayTone();
  // 60 blocks of 50 ms give AutoAmp 3 s to raise the tone.
  for (int i = 0; i < 60; ++i) {
    audio::Render(kRate / 20);
    window_->Sequencer().TickDecks();
    window_->maintimerTimer();
  }
  TAudioEngine& onAir = window_->Sequencer().Current();
  const float gain = AutoAmpGainOf(onAir);
  // Above 1.05 the text cannot round to x1.00, so a read-out stuck at its starting value fails the
  // next check.
  EXPECT_GT(gain, 1.05f);
  // Nothing is rendered between the last timer call and reading the gain, so label and gain
  // describe the same moment.
  EXPECT_EQ(Child<QLabel>(QStringLiteral("AutoAmpLabel"))->text(), QString::asprintf("x%.2f", double(gain)));
}
