// "Encoder..." and "Конвертировать" in the main window offscreen: the preset dialog's buttons and
// OK, the error of an unreadable preset file, Cancel of the parameters window starting nothing,
// and a real run of two rows with lame whose progress window counts and closes. Pictures of the
// dialog and the progress window go to the build folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "common/audio/audio_device.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/encode_progress_window.h"
#include "player/app/encoder_dialog.h"
#include "player/app/encoder_wiring.h"
#include "player/app/main_window.h"
#include "player/frame/profile_data.h"
#include "player/sound/conversion_run.h"

namespace {

// Each test gets its own station folder and a freshly built main window. The station is declared
// before the window, so it outlives the window when the fixture is destroyed.
class EncoderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before the window is built, because Qt widgets cannot be
    // created without it.
    testsupport::GuiApplication();
    audio::SetOfflineRendering(true);
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
    window_->Encoder().SetHelperProgram(testsupport::ProgramFile("valmora-encoder"));
  }
  void TearDown() override {
    // The window is dropped here by hand; left to the member's destructor, it would still exist
    // when FreeAll runs.
    window_.reset();
    audio::FreeAll();
  }
  // Runs `inDialog` on the encoder dialog once it is open (modal).
  void WhenDialogOpens(std::function<void(TEncoderDialog&)> inDialog) {
    // A zero timer fires once an event loop runs, and that is the modal dialog's own loop. So this
    // must be called before ShowSettings or Convert, and the callback must end the dialog with
    // accept or reject, or the opening call does not return.
    QTimer::singleShot(0, [this, inDialog] {
      auto* dialog = window_->findChild<TEncoderDialog*>("EncoderDialog");
      ASSERT_NE(dialog, nullptr);
      inDialog(*dialog);
    });
  }
  testsupport::TempStation station_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(EncoderWindowTest, TheDialogEditsThePresetsAndOkKeepsThemAndTheProfileSettings) {
  WhenDialogOpens([this](TEncoderDialog& d) {
    ASSERT_EQ(d.Codecs()->count(), 4);  // the station's starter file
    EXPECT_EQ(d.OutDir()->text(), station_.Path("Temp"));
    d.Codecs()->setCurrentIndex(1);
    EXPECT_EQ(d.CommandEdit()->text(), "oggenc --quiet -q 5 -o %o %i");
    EXPECT_EQ(d.ExtEdit()->text(), "ogg");
    d.NameEdit()->setText("Ogg low");
    d.CommandEdit()->setText("oggenc --quiet -q 1 -o %o %i");
    // Add appends the edited fields as a new preset and selects it: the count goes from 4 to 5 and
    // the index to 4.
    d.AddButton()->click();
    EXPECT_EQ(d.Codecs()->count(), 5);
    EXPECT_EQ(d.Codecs()->currentIndex(), 4);
    d.Codecs()->setCurrentIndex(0);
    // Deleting row 0 moves the others up and selects the one that takes its place. "Ogg low" goes
    // from index 4 to 3, which is where the saved file is checked for it below.
    d.DeleteButton()->click();
    EXPECT_EQ(d.Codecs()->count(), 4);
    EXPECT_EQ(d.Codecs()->currentText(), "Ogg Vorbis (oggenc, q5)");
    d.OutDir()->setText(station_.Path("Out"));
    d.grab().save(VALMORA_BINARY_DIR "/encoder_dialog.png");
    d.accept();
  });
  EXPECT_TRUE(window_->Encoder().ShowSettings());
  const EncoderSettings& s = window_->Encoder().Settings();
  EXPECT_EQ(s.presetIndex, 0);
  EXPECT_EQ(s.presetName, "Ogg Vorbis (oggenc, q5)");
  EXPECT_EQ(s.ext, "ogg");
  EXPECT_EQ(s.outDir, station_.Path("Out"));
  std::vector<EncoderPreset> saved;
  // The presets are read back from disk, so this shows that OK wrote the file and did not just
  // change the list in memory.
  ASSERT_TRUE(LoadEncoderPresets(station_.Path("Presets/Encoder.prs"), &saved));
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[3].name, "Ogg low");
  ProfileData data;
  window_->Encoder().GatherProfile(data);
  EXPECT_EQ(data.encoderPresetName, "Ogg Vorbis (oggenc, q5)");
  EXPECT_EQ(data.encoderOutDir, station_.Path("Out"));
}

TEST_F(EncoderWindowTest, AnUnreadablePresetFileIsReportedAndNotRewritten) {
  const QString file = station_.Path("Presets/Encoder.prs");
  QFile::remove(file);
  // A folder in the file's place cannot be read as a file whatever rights the test runs with. The
  // starter file is removed first, since mkpath cannot make a folder over it.
  ASSERT_TRUE(QDir().mkpath(file));
  testsupport::CapturedMessages messages;
  WhenDialogOpens([](TEncoderDialog& d) { d.accept(); });
  window_->Encoder().ShowSettings();
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Error: Settings.Show");
  EXPECT_EQ(messages.messages[0].text, "ERROR: Cannot load encoder presets!");
  EXPECT_TRUE(QFileInfo(file).isDir());
}

TEST_F(EncoderWindowTest, CancellingTheParametersWindowStartsNothing) {
  window_->AddPaths(window_->MainList(), {station_.Path("Temp/x.wav")});
  // A row is selected so that the missing run comes from Cancel and not from an empty selection.
  window_->MainList().SelectOnly(0);
  WhenDialogOpens([](TEncoderDialog& d) { d.reject(); });
  window_->Encoder().Convert();
  EXPECT_EQ(window_->Encoder().LastRun(), nullptr);
}

TEST_F(EncoderWindowTest, ConvertRunsTheSelectedRowsAndTheProgressWindowCloses) {
  VALMORA_REQUIRE_TOOL("lame");
  QStringList paths;
  for (const char* name : {"first.wav", "second.wav"}) {
    const QString p = station_.Path(QStringLiteral("Temp/") + name);
    ASSERT_TRUE(testsupport::WriteWav(p, testsupport::MakeTone({{2.0, 440, 0.3}}, 44100, 2), 44100, 2));
    paths << p;
  }
  window_->AddPaths(window_->MainList(), paths);
  window_->MainList().SelectOnly(0);
  // SelectOnly clears the rest, so the second row is added with SetSelected; two selected rows
  // give the "1 of 2" in the title.
  window_->MainList().SetSelected(1, true);
  EncoderSettings s = window_->Encoder().Settings();
  // With showParam off, Convert goes straight to the run, so no dialog callback is queued in this
  // test.
  s.showParam = false;
  s.outDir = station_.Path("Out");
  s.command = "lame --quiet -V 5 %i %o";
  s.ext = "mp3";
  s.presetName = "MP3";
  window_->Encoder().SetSettings(s);
  window_->Encoder().Convert();
  // The progress window deletes itself at the end. A QPointer turns null then, where a plain
  // pointer would dangle.
  QPointer<TProgFrm> progress = window_->Encoder().LastRun();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->windowTitle(), "Encoding file 1 of 2...");
  EXPECT_EQ(progress->PresetLabel()->text(), "MP3");
  progress->grab().save(VALMORA_BINARY_DIR "/encoder_progress.png");
  QEventLoop loop;
  QObject::connect(progress, &QObject::destroyed, &loop, &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // a safety net, not a timing
  loop.exec();
  // If the 60 second timer ended the loop instead, the window would still exist and this check
  // would fail.
  EXPECT_TRUE(progress.isNull());
  EXPECT_TRUE(QFile::exists(station_.Path("Out/first.mp3")));
  EXPECT_TRUE(QFile::exists(station_.Path("Out/second.mp3")));
}

}  // namespace
