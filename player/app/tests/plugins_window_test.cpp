// The plug-ins dialog in the main window offscreen: the list after the child checks, Start on
// deck A and the move to the next track, the profile's ActivePluginName (saved, restored, missing),
// Configure, and the whole feature off while AllowWinampPlugins is not set. Pictures of the
// dialogs go to the build folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "common/audio/audio_device.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/editing_wiring.h"
#include "player/app/ladspa_config_dialog.h"
#include "player/app/main_window.h"
#include "player/app/plugins_dialog.h"
#include "player/app/plugins_wiring.h"
#include "player/frame/profile_data.h"
#include "player/playback/play_report.h"

namespace {

constexpr int kRate = 44100;

// Names the valmora program for the child checks explicitly, because the running program here is
// the test itself.
std::vector<ladspa_host::PluginCheckResult> ChildCheck(const QStringList& paths) {
  return ladspa_host::CheckPluginFiles(paths, testsupport::ProgramFile(QStringLiteral("valmora")));
}

class PluginsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GuiApplication();
    // Sound advances when a test calls audio::Render and not with the clock, so the measured
    // levels do not depend on the machine's speed.
    audio::SetOfflineRendering(true);
    // Set before Open builds the window. The checker is shared by the whole process, so TearDown
    // clears it.
    DspPluginHost::SetDefaultChecker(&ChildCheck);
    const QString folder = station_.Path("Plugins/LADSPA/");
    QDir().mkpath(folder);
    // The link names, not the library names, appear in the list, in profiles and in preset names:
    // faulty_plain.so is known as gain.so here.
    ASSERT_TRUE(QFile::link(VALMORA_FAULTY_PLUGIN_DIR "/faulty_plain.so", folder + "gain.so"));
    ASSERT_TRUE(QFile::link(VALMORA_FAULTY_PLUGIN_DIR "/faulty_nan.so", folder + "nan.so"));
  }
  void TearDown() override {
    // The window goes first, while the audio it plays through still exists; FreeAll comes last.
    window_.reset();
    DspPluginHost::SetDefaultChecker({});
    audio::FreeAll();
  }
  // Saves the setting before the window is built, since a later change counts from the next start.
  // Triggering the action makes the dialog that dialog_ then points to.
  void Open(bool allowed) {
    IniFile system(station_.Path("system.ini"));
    system.WriteBool("Options", "AllowWinampPlugins", allowed);
    ASSERT_TRUE(system.Save());
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
    window_->findChild<QAction*>("actPlugins")->trigger();
    dialog_ = window_->Plugins().Dialog();
    ASSERT_NE(dialog_, nullptr);
  }
  void AddTracks(int count) {
    for (int i = 0; i < count; ++i) {
      const QString path = station_.Path(QStringLiteral("Temp/tone%1.wav").arg(i));
      // 20 s is far longer than the half second one Air() call renders, so a track does not end
      // during a measurement.
      ASSERT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{20.0, 1000, 0.4}}, kRate, 2), kRate, 2));
      window_->AddPaths(window_->MainList(), {path});
    }
  }
  void PlayRow(int row) {
    window_->MainList().SelectOnly(row);
    window_->Sequencer().PlaySelected();
  }
  // The air's 1 kHz amplitude over a few watcher steps.
  double Air() {
    // 2205 frames x 2 channels x 10 steps = 44100 floats, half a second of stereo.
    std::vector<float> out(static_cast<size_t>(kRate / 20) * 2 * 10);
    for (int i = 0; i < 10; ++i) {
      audio::Render(kRate / 20, out.data() + static_cast<size_t>(i) * kRate / 20 * 2);
      window_->Sequencer().TickDecks();
    }
    std::vector<float> left;
    // The samples alternate left and right, so every second one gives 22050 left samples.
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return testsupport::ToneAmplitude(left, kRate, 1000, 11025, 4410);
  }
  void Grab(QWidget* w, const char* name) {
    w->grab().save(QStringLiteral(VALMORA_BINARY_DIR "/%1.png").arg(name));
  }

  testsupport::TempStation station_;
  std::unique_ptr<TForm1> window_;
  // Not owned: it points to the window's dialog and is not valid after window_.reset().
  TPluginsDialog* dialog_ = nullptr;
};

TEST_F(PluginsWindowTest, StartRunsOnDeckAAndFollowsEveryTrackAndTheProfileKeepsIt) {
  Open(true);
  QStringList rows;
  // Joined into one text so that a single comparison covers the number, order and wording of the
  // rows.
  for (int i = 0; i < dialog_->Plugins()->count(); ++i) rows << dialog_->Plugins()->item(i)->text();
  EXPECT_EQ(rows.join(" | ").toStdString(),
            "Faulty test plug-in (gain.so:faulty) | nan.so:faulty - unusable: gives values that are not numbers on noise");
  EXPECT_TRUE(dialog_->AllowBox()->isChecked());
  EXPECT_GT(dialog_->InputPlugins()->count(), 3);
  EXPECT_FALSE(dialog_->InputPlugins()->findItems("mp3float", Qt::MatchExactly).isEmpty());

  AddTracks(2);
  PlayRow(0);
  const double plain = Air();
  // Guards the division below: a silent deck would make the ratio meaningless. The tone was
  // written at 0.4.
  ASSERT_GT(plain, 0.3);
  dialog_->Plugins()->setCurrentRow(0);
  dialog_->StartButton()->click();
  EXPECT_EQ(window_->Plugins().Host().ActiveRow(), 0);
  EXPECT_EQ(window_->Plugins().Host().AttachedStream(), window_->Sequencer().Current().GetOutputHandle());
  // The plug-in's gain port starts at 0.5, so a plain level of 0.4 should come out near 0.2. The
  // ratio leaves out whatever else scales the level.
  EXPECT_NEAR(Air() / plain, 0.5, 0.01);
  Grab(dialog_, "plugins_dialog");

  // The next track: the plug-in moves to the new deck A.
  PlayRow(1);
  // The current handle is read anew, so a plug-in left on the previous track's stream would fail
  // here.
  EXPECT_EQ(window_->Plugins().Host().AttachedStream(), window_->Sequencer().Current().GetOutputHandle());

  // An unusable row does not start and says why.
  dialog_->Plugins()->setCurrentRow(1);
  dialog_->StartButton()->click();
  // Row 0 was running until now, so the refused start has also ended the active plug-in.
  EXPECT_EQ(window_->Plugins().Host().ActiveRow(), -1);
  EXPECT_TRUE(window_->statusBar()->currentMessage().contains("cannot start")) << window_->statusBar()->currentMessage().toStdString();

  ProfileData data;
  window_->Plugins().StartRow(0);
  window_->Plugins().GatherProfile(data);
  // The profile keeps file and label together, because one file can hold several plug-ins.
  EXPECT_EQ(data.activePluginName, "gain.so:faulty");
  dialog_->StopButton()->click();
  // Uses the same data object again, so the old name has to be overwritten and not just left
  // unset.
  window_->Plugins().GatherProfile(data);
  EXPECT_EQ(data.activePluginName, "");  // written as "?none?"

  // Profile load: a bare file name starts its first plug-in; "?none?" starts nothing.
  data.activePluginName = "gain.so";
  window_->Plugins().ApplyProfile(data);
  EXPECT_EQ(window_->Plugins().Host().ActivePluginName(), "gain.so:faulty");
  // Stopped first so that the -1 below speaks for the profile load alone.
  window_->Plugins().StopPlugin();
  data.activePluginName = "?none?";
  // Removes earlier messages; the empty text afterwards then shows that "?none?" is not reported
  // as a missing plug-in.
  window_->statusBar()->clearMessage();
  window_->Plugins().ApplyProfile(data);
  EXPECT_EQ(window_->Plugins().Host().ActiveRow(), -1);
  EXPECT_EQ(window_->statusBar()->currentMessage(), "");
}

TEST_F(PluginsWindowTest, AMissingChosenPluginIsReportedAndTheStatusLineSaysSo) {
  Open(true);
  ProfileData data;
  data.activePluginName = "removed.so:echo";
  window_->Plugins().ApplyProfile(data);
  const QString text = "Plug-in removed.so:echo is missing from \"Plugins/LADSPA\" and was not started";
  EXPECT_EQ(window_->statusBar()->currentMessage(), text);
  // The same sentence also goes into today's report, where it outlasts the status line.
  EXPECT_TRUE(window_->Editing().Report().TodayLines().join("\n").contains(text));
}

TEST_F(PluginsWindowTest, ConfigureBuildsEditorsFromThePortsAndOkKeepsThePreset) {
  Open(true);
  dialog_->Plugins()->setCurrentRow(0);
  // Queued before the click because click() returns only after the dialog has closed; the timer
  // fires inside the dialog's own event loop.
  QTimer::singleShot(0, [this] {
    auto* config = window_->findChild<TLadspaConfigDialog*>("LadspaConfigDialog");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->Editors().size(), 1u);
    auto* gain = qobject_cast<QDoubleSpinBox*>(config->Editors()[0]);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->minimum(), 0.0);
    EXPECT_EQ(gain->maximum(), 1.0);
    // The port's default, the same 0.5 that halves the tone in the first test.
    EXPECT_EQ(gain->value(), 0.5);
    // 0.25 has an exact float value, so the host's values can be compared without a tolerance.
    gain->setValue(0.25);
    Grab(config, "plugins_configure");
    config->accept();
  });
  dialog_->ConfigureButton()->click();
  EXPECT_EQ(window_->Plugins().Host().Values(0), std::vector<float>({0.25f}));
  // The preset is named after file and label: gain.so:faulty becomes gain.faulty.ini.
  EXPECT_TRUE(QFile::exists(station_.Path("Presets/LADSPA/gain.faulty.ini")));
}

TEST_F(PluginsWindowTest, NotAllowedTheListIsEmptyAndTheButtonsDoNothing) {
  Open(false);
  EXPECT_EQ(dialog_->Plugins()->count(), 0);
  EXPECT_FALSE(dialog_->StartButton()->isEnabled());
  // Goes past the disabled button, to show that the start itself is refused as well.
  window_->Plugins().StartRow(0);
  EXPECT_EQ(window_->Plugins().Host().ActiveRow(), -1);
  ProfileData data;
  data.activePluginName = "gain.so";
  window_->Plugins().ApplyProfile(data);
  EXPECT_EQ(window_->Plugins().Host().ActiveRow(), -1);
  // The check box is kept in system.ini for the next start, with the restart message.
  testsupport::CapturedMessages messages;
  // The capture has to exist before this line, since changing the box brings up the message at
  // once.
  dialog_->AllowBox()->setChecked(true);
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].text.toStdString(), "Настройки вступят в силу после перезапуска программы");
  // Read from the file with false as the default, and Open wrote false, so true can come only from
  // the box.
  EXPECT_TRUE(IniFile(station_.Path("system.ini")).ReadBool("Options", "AllowWinampPlugins", false));
}

}  // namespace
