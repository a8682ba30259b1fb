// The main window offscreen: a demo list rendered to a PNG, the Crossfade tab's wiring to the
// table and presets, the debug window, adding files, the labels' click rules, Mute and the block
// overlay. Time is simulated on the offline device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "common/testsupport/gui_application.h"
#include "common/audio/audio_device.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/app/crossfade_page.h"
#include "player/app/debug_window.h"
#include "player/app/main_window.h"
#include "ui/vx_list_view.h"
#include "ui/vx_spin_edit.h"
#include "ui/vx_track.h"

namespace {

// Builds TForm1 without a PlayerFrame and plays generated tones through it. Files made by Tone go
// in through AddPaths, the Sequencer plays them, and Advance moves the playback, so the times on
// the labels can be checked to a tenth of a second. Timer handlers that a check depends on are
// called directly, and controls are found by object name. The tones and the render steps share
// this one rate, so 2205 frames are 50 ms.
constexpr int kRate = 44100;

QApplication& App() { return testsupport::GuiApplication(); }

// Gives each test a fresh window on its own temporary station. The station is declared before the
// window and so is destroyed after it.
class MainWindowTest : public ::testing::Test {
 protected:
  // The application has to exist before the window, and offline rendering is chosen before the
  // window's sound parts are built.
  void SetUp() override {
    App();
    audio::SetOfflineRendering(true);
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
  }
  // The window goes before the audio is freed, so that nothing in it still uses a stream or device
  // by then.
  void TearDown() override {
    window_.reset();
    audio::FreeAll();
  }
  // Writes a stereo sine tone into the station's Temp folder and returns its path. The given name
  // becomes the file name and so the title shown in the list. The check is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  QString Tone(const QString& name, double seconds, double hz) {
    const QString path = station_.Path(QStringLiteral("Temp/") + name + QStringLiteral(".wav"));
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, hz, 0.3}}, kRate, 2), kRate, 2));
    return path;
  }
  // Simulated time: 50 ms of the offline device, the decks' watchers, the main timer.
  void Advance(int ms) {
    // Works in whole steps of 50 ms, so 7400 takes 148 steps and a value in between is rounded up
    // to the next step. The order counts: the audio is moved on first, then the deck watchers see
    // the new position, then the main timer brings the window up to date.
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20);
      window_->Sequencer().TickDecks();
      window_->maintimerTimer();
    }
  }
  // Gives null when the name is unknown or the widget is of another type. Most callers use the
  // result directly, so renaming a control in the window makes these tests crash rather than fail.
  template <typename T>
  T* Child(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  testsupport::TempStation station_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(MainWindowTest, DemoListRendersToPng) {
  PlaylistModel& main = window_->MainList();
  window_->AddPaths(main, {Tone(QStringLiteral("Lena Vale - Harbour Lights"), 30, 440),
                           Tone(QStringLiteral("Northern Echo - Open Road"), 5, 550),
                           Tone(QStringLiteral("Commercial - City Bakery"), 2, 660),
                           Tone(QStringLiteral("Station jingle - Top of the hour"), 1, 770)});
  ASSERT_EQ(main.Count(), 4);
  // PlaySelected starts the selected row, so the selection has to be made first.
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  // Marks the row to follow, which the underline check below relies on.
  main.SetNext(1);
  Advance(7400);
  // Called by hand because Advance runs only the main timer.
  window_->clocktimerTimer();
  window_->resize(799, 573);
  window_->show();
  // Lets the layout settle before columns and positions are measured.
  QApplication::processEvents();

  EXPECT_EQ(window_->PlaylistTabs()->tabText(0), QStringLiteral(" Main "));
  EXPECT_EQ(window_->PlaylistTabs()->tabText(1), QStringLiteral(" Temp "));
  // Main hides columns 1 and 4, while Temp keeps column 1 in view, so the two lists need separate
  // width checks.
  EXPECT_TRUE(window_->MainView()->isColumnHidden(1));
  EXPECT_TRUE(window_->MainView()->isColumnHidden(4));
  EXPECT_FALSE(window_->TempView()->isColumnHidden(1));
  EXPECT_EQ(window_->MainView()->columnWidth(2), 300);
  // The total is the sum of the four tones: 30 + 5 + 2 + 1 = 38 seconds.
  EXPECT_EQ(window_->SummaryText(), QStringLiteral(" Треков: 4 [0:00:38]"));
  EXPECT_EQ(Child<QLabel>("OnAirLabel")->text(), QStringLiteral("Lena Vale - Harbour Lights"));
  // Remaining time has a dash in front: 30 s less the 7.4 s played is 22.6 s. The second label
  // shows the 7.4 s themselves.
  EXPECT_EQ(Child<QLabel>("TimeLabel1")->text(), QStringLiteral("\u2013 00:22.6"));
  EXPECT_EQ(Child<QLabel>("TimeLabel2")->text(), QStringLiteral("00:07.4"));
  // The bar counts in thousandths of the track: 7.4 / 30 gives 246.67, which is cut to 246 and not
  // rounded.
  EXPECT_EQ(window_->PositionBar()->Position(), 246);
  EXPECT_TRUE(Child<QLabel>("VolumesLabel")->text().startsWith(QStringLiteral("Volumes: A: 100")));
  // The test never states a kind for these rows; the window derives it when the files are added,
  // and the colour follows from it.
  EXPECT_EQ(main.RowColour(2), window_->CurrentCrossfadeOptions().advertisementColour);
  EXPECT_EQ(main.RowColour(3), window_->CurrentCrossfadeOptions().jingleColour);
  // Bold marks the row on air, underline the one set as next.
  EXPECT_TRUE(main.data(main.index(0, 2), Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(main.data(main.index(1, 2), Qt::FontRole).value<QFont>().underline());

  EXPECT_LE(window_->minimumSizeHint().height(), 573);  // fits its default size
  // At the default size both lists show the duration column without scrolling (Temp's
  // "Исполнитель" column is empty for rows made from files).
  for (TVxListView* view : {window_->MainView(), window_->TempView()}) {
    // A page that is not current may not have been laid out, so each list is brought to the front
    // before it is measured.
    window_->PlaylistTabs()->setCurrentWidget(view);
    QApplication::processEvents();
    EXPECT_LE(view->columnViewportPosition(3) + view->columnWidth(3), view->viewport()->width()) << view->objectName().toStdString();
  }
  window_->PlaylistTabs()->setCurrentIndex(0);
  // The sound tab's equalizer row fits: no control covers its neighbour (the preset box's
  // arrow stays clickable).
  auto* tabs = Child<QTabWidget>("PlayerTabs");
  tabs->setCurrentWidget(Child<QWidget>("SoundTab"));
  QApplication::processEvents();
  const char* row[] = {"SpeedButton1", "AutoEq", "eq_preset", "SpeedButton9", "SpeedButton10", "SpeedButton13"};
  // Walks the six controls as five neighbouring pairs, left to right. A control added to the row
  // has to be entered in the array at its place on the screen, or it is not checked.
  for (size_t i = 0; i + 1 < std::size(row); ++i) {
    const QWidget* left = Child<QWidget>(row[i]);
    const QWidget* right = Child<QWidget>(row[i + 1]);
    ASSERT_TRUE(left && right) << row[i];
    EXPECT_LE(left->geometry().right(), right->geometry().left()) << row[i] << " covers " << row[i + 1];
    EXPECT_LE(right->geometry().right(), right->parentWidget()->width()) << row[i + 1];
  }
  // Back to the first page, so that the picture shows it.
  tabs->setCurrentIndex(0);
  // The picture goes to the build folder and stays there after the run, where it can be looked at.
  const QString png = QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_main_window.png");
  ASSERT_TRUE(window_->grab().save(png));
  // A crude lower limit that catches an empty or broken image; the contents are not compared.
  EXPECT_GT(QFileInfo(png).size(), 1000);
}

// Every edit on the tab goes straight into the sequencer's table, and a preset runs the same way
// back: file, table, controls. Entries 0 and 4 are the exceptions and must not be overwritten from
// outside.
TEST_F(MainWindowTest, CrossfadeTabFillsTheTableAndHandlesPresets) {
  TCrossfadePage* page = window_->CrossfadePage();
  using C = CrossfadeTabValues;
  page->SpinEdit(C::MusicMix)->setValue(3.0);
  page->CheckBox(C::MusicMix)->setChecked(true);
  page->SpinEdit(C::JingleFade)->setValue(1.25);  // one decimal
  page->CheckBox(C::AdFade)->setChecked(true);
  // A reference to the live table, so the later checks through it see each change without fetching
  // it again.
  const CrossfadeTable& table = window_->Sequencer().Crossfade();
  EXPECT_FLOAT_EQ(table.entry[kKindMusic].mixPoint, 3.0f);
  EXPECT_TRUE(table.entry[kKindMusic].mixOn);
  // The box keeps one decimal, so 1.25 arrives in the table as 1.3.
  EXPECT_NEAR(table.entry[kKindJingle].fadePoint, 1.3f, 1e-6);
  EXPECT_TRUE(table.entry[kKindAdvertisement].fadeOn);
  // Values above the range are limited to its top: 12 becomes 10.
  EXPECT_EQ(CrossfadeTabValues::SpinValue(12.0), 10.0);

  // Save under a name, change the controls, choose the preset again.
  page->SetPresetName(QStringLiteral("Evening"));
  page->SaveButton()->click();
  EXPECT_NE(page->PresetBox()->findText(QStringLiteral("Evening")), -1);
  // Changed after saving, so that loading the preset has a visible effect on this box.
  page->CheckBox(C::MusicMix)->setChecked(false);
  page->PresetBox()->setEditText(QStringLiteral("Nope"));  // no such file: nothing changes
  EXPECT_FALSE(table.entry[kKindMusic].mixOn);
  // Setting the text is enough to choose a preset; no separate load step is needed.
  page->PresetBox()->setEditText(QStringLiteral("Evening"));
  EXPECT_TRUE(table.entry[kKindMusic].mixOn);
  EXPECT_TRUE(page->CheckBox(C::MusicMix)->isChecked());

  // A preset carries entry 4 (the last fade-sign row), but choosing it leaves entry 4 alone.
  window_->Sequencer().Crossfade().SetOwnMixPoint(7.5);
  page->SetPresetName(QStringLiteral("Evening"));
  page->SaveButton()->click();
  CrossfadeTable saved;
  // Loads the file directly, without the page, so it shows what was really saved, entry 4
  // included.
  ASSERT_TRUE(CrossfadePresets().Load(QStringLiteral("Evening"), saved));
  EXPECT_FLOAT_EQ(saved.entry[kKindOwnMixPoint].mixPoint, 7.5f);
  // The live value is made to differ from the saved 7.5, so a preset that wrongly carried entry 4
  // across would show.
  window_->Sequencer().Crossfade().SetOwnMixPoint(1.0);
  // The box already reads "Evening", and setting the same text again would signal no change.
  // Another name has to come in between for the preset to be chosen anew.
  page->PresetBox()->setEditText(QStringLiteral("Other"));
  page->PresetBox()->setEditText(QStringLiteral("Evening"));
  EXPECT_FLOAT_EQ(window_->Sequencer().Crossfade().entry[kKindOwnMixPoint].mixPoint, 1.0f);
  // A profile's table reaches the controls and entries 1..3; entry 0 stays zero.
  CrossfadeTable profile;
  profile.entry[kKindCd] = {4.0f, 4.0f, 4.0f, true, true, true};
  // Mix 2.5 and fade 1.5 differ from each other, so exchanging the two fields would be noticed.
  profile.entry[kKindAdvertisement] = {2.5f, 1.5f, 0.0f, true, true, false};
  window_->ApplyCrossfadeTable(profile, QStringLiteral("FromProfile"));
  EXPECT_EQ(page->PresetName(), QStringLiteral("FromProfile"));
  // Entry 0 of the profile was filled with 4.0 and true throughout, and none of that may reach the
  // live table.
  EXPECT_FALSE(window_->Sequencer().Crossfade().entry[kKindCd].mixOn);
  EXPECT_FLOAT_EQ(window_->Sequencer().Crossfade().entry[kKindAdvertisement].fadePoint, 1.5f);
  EXPECT_DOUBLE_EQ(page->SpinEdit(C::AdMix)->value(), 2.5);
  // The profile leaves the music entry at its defaults, so the box ticked earlier is cleared: a
  // table replaces the controls' state and is not merged into it.
  EXPECT_FALSE(page->CheckBox(C::MusicMix)->isChecked());

  // The profile's name is in the box at this point, and the delete button works on the name shown
  // there.
  page->SetPresetName(QStringLiteral("Evening"));
  page->DeleteButton()->click();
  EXPECT_EQ(page->PresetBox()->findText(QStringLiteral("Evening")), -1);
  EXPECT_TRUE(page->PresetName().isEmpty());
  EXPECT_FALSE(QFile::exists(station_.Path(QStringLiteral("Presets/Crossfade/Evening.crp"))));
}

TEST_F(MainWindowTest, DebugWindowShowsTheSequencer) {
  // Captures the message that ShowDeviceInfo raises later on, so that its caption and text can be
  // read.
  testsupport::CapturedMessages messages;
  PlaylistModel& main = window_->MainList();
  window_->AddPaths(main, {Tone(QStringLiteral("one"), 3, 440)});
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  TDebugWindow* debug = window_->DebugWindow();
  window_->ToggleDebugWindow();
  EXPECT_TRUE(debug->isVisible());
  // The refresh timer follows the window's visibility: active while it is shown and stopped again
  // once it is toggled off.
  EXPECT_TRUE(debug->TimerActive());
  EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug window"));
  // Called directly, so the test need not wait for the timer.
  debug->Refresh();
  // Rows are shown counting from 1, so index 0 reads "[1]".
  EXPECT_EQ(debug->Text(QStringLiteral("now")), QStringLiteral("[1]"));
  EXPECT_EQ(debug->Text(QStringLiteral("fadeType")), QStringLiteral("1"));
  EXPECT_EQ(debug->Text(QStringLiteral("mixTime")), QStringLiteral("0.0"));
  EXPECT_TRUE(debug->Text(QStringLiteral("fileNameA")).startsWith(QStringLiteral("A.FileName= ")));
  EXPECT_TRUE(debug->Text(QStringLiteral("fileNameA")).endsWith(QStringLiteral("one.wav")));
  // Two colons mean hours, minutes and seconds; the value itself depends on the run and is not
  // checked.
  EXPECT_EQ(debug->Text(QStringLiteral("timeWorking")).count(QLatin1Char(':')), 2);
  debug->ShowDeviceInfo();
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, QStringLiteral("DeviceInfo"));
  EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("MinRate: ")));
  QTest::keyClick(debug, Qt::Key_Space);  // ignored
  window_->ToggleDebugWindow();
  EXPECT_FALSE(debug->isVisible());
  EXPECT_FALSE(debug->TimerActive());
}

TEST_F(MainWindowTest, AddingPathsScansFoldersAndMakesPlaylistRows) {
  const QString folder = station_.Path(QStringLiteral("Temp/drop"));
  QDir().mkpath(folder + QStringLiteral("/sub"));
  testsupport::WriteWav(folder + QStringLiteral("/a.wav"), testsupport::MakeTone({{0.2, 440, 0.3}}, kRate, 2), kRate, 2);
  testsupport::WriteWav(folder + QStringLiteral("/sub/b.wav"), testsupport::MakeTone({{0.2, 440, 0.3}}, kRate, 2), kRate, 2);
  // The temporary object creates an empty file and closes it at the end of the statement.
  QFile(folder + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
  const QString list = station_.Path(QStringLiteral("Temp/show.m3u"));
  // The entry's 125 seconds become the duration of the playlist row further down, 02:05.
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{folder + QStringLiteral("/a.wav"), 125, QStringLiteral("a"), true}}));

  PlaylistModel& temp = window_->TempList();
  // Two rows are put in first, so the later insertion has one before it and one after it.
  window_->AddPaths(temp, {Tone(QStringLiteral("x"), 0.2, 440), Tone(QStringLiteral("y"), 0.2, 440)});
  // Dropped on row 1: inserted before it, in order.
  window_->AddPaths(temp, {folder, list, station_.Path(QStringLiteral("Temp/LINE.IN")),
                           folder + QStringLiteral("/notes.txt")}, 1);
  QStringList names;
  for (const TVirtualItem& row : temp.Rows()) names << row.DisplayName();
  // x, the folder's two files, the playlist, the line input and y make six. The text file adds no
  // row, although it occurs both in the folder and in the dropped list.
  ASSERT_EQ(temp.Count(), 6);
  EXPECT_EQ(names.first(), QStringLiteral("x"));
  // Either order of the folder's two files is accepted; only their place between x and the
  // playlist is fixed.
  EXPECT_TRUE(names.mid(1, 2).contains(QStringLiteral("a")));
  EXPECT_TRUE(names.mid(1, 2).contains(QStringLiteral("b")));
  EXPECT_EQ(names.at(3), QStringLiteral("PLAYLIST  show.m3u"));
  EXPECT_EQ(temp.Row(3).Duration(), QStringLiteral("02:05"));
  EXPECT_EQ(temp.Row(4).Duration(), QStringLiteral("??:??"));  // line input
  EXPECT_EQ(names.last(), QStringLiteral("y"));
  // y was the second row before the drop, so its number shows that rows after the insertion are
  // renumbered.
  EXPECT_EQ(temp.Row(5).Number(), QStringLiteral("6"));
}

TEST_F(MainWindowTest, LabelClicksMuteAndBlockOverlay) {
  PlaylistModel& main = window_->MainList();
  window_->AddPaths(main, {Tone(QStringLiteral("one"), 10, 440), Tone(QStringLiteral("two"), 10, 440)});
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  // One second into a ten-second tone, which gives the 00:01.0 below.
  Advance(1000);
  auto* first = Child<QLabel>("TimeLabel1");
  auto* second = Child<QLabel>("TimeLabel2");
  EXPECT_TRUE(first->text().startsWith(QStringLiteral("\u2013 ")));
  // A left click switches the label from remaining to elapsed time, and the text changes at once
  // without a timer step.
  QTest::mouseClick(first, Qt::LeftButton);
  EXPECT_EQ(first->text(), QStringLiteral("00:01.0"));
  // A child of a hidden window is never visible, so without this the check on the second label
  // would pass whatever the click did.
  window_->show();
  QTest::mouseClick(first, Qt::RightButton);
  EXPECT_FALSE(second->isVisible());

  auto* gain = Child<QSlider>("GainSlider");
  auto* mute = Child<QPushButton>("btnMute");
  gain->setValue(-4);
  // The label leaves the sign out: -4 reads "4 dB".
  EXPECT_EQ(Child<QLabel>("GainLabel")->text(), QStringLiteral("4 dB"));
  mute->click();
  EXPECT_FALSE(gain->isEnabled());
  // While muted, the sequencer's position is 26 but the slider is only disabled and keeps its -4,
  // so the second click has the old value to return to.
  EXPECT_EQ(window_->Sequencer().GainPosition(), 26);
  mute->click();
  EXPECT_TRUE(gain->isEnabled());
  EXPECT_EQ(gain->value(), -4);

  window_->SetBlockHotKeyEnabled(false);
  window_->ToggleBlockOverlay();  // the hot key is off: nothing
  EXPECT_FALSE(window_->BlockOverlayShown());
  window_->SetBlockHotKeyEnabled(true);
  // The overlay says what the "Lock" item of the View menu says (in the language chosen).
  window_->findChild<QAction*>(QStringLiteral("Block1"))->setText(QStringLiteral("&Lock"));
  window_->ToggleBlockOverlay();
  EXPECT_TRUE(window_->BlockOverlayShown());
  // The ampersand marks the menu's shortcut letter and must not appear on the overlay.
  EXPECT_EQ(Child<QLabel>("BlockOverlay")->text(), QStringLiteral("Lock"));
  EXPECT_FALSE(Child<QToolButton>("btnPlay")->isEnabled());
  main.SelectOnly(1);
  // Emits the view's signal directly, so the test checks the window's reaction without depending
  // on where the row is drawn.
  emit window_->MainView()->RowDoubleClicked(1);
  EXPECT_EQ(main.PlayingIndex(), 0);  // a double-click does not play while it is shown
  window_->ToggleBlockOverlay();
  EXPECT_TRUE(Child<QToolButton>("btnPlay")->isEnabled());
  emit window_->MainView()->RowDoubleClicked(1);
  // The same signal now starts row 1, which shows that the overlay alone was holding it back.
  EXPECT_EQ(main.PlayingIndex(), 1);
}

// Fills the model with rows that have no file behind them, to check that the totals and the
// scrolling cope with a long list.
TEST_F(MainWindowTest, TenThousandRowsStayVirtual) {
  PlaylistModel& main = window_->MainList();
  QList<TVirtualItem> rows;
  for (int i = 0; i < 10000; ++i) {
    TVirtualItem row;
    row.text[kTextName] = QStringLiteral("Track %1").arg(i);
    row.text[kTextDuration] = QStringLiteral("03:00");
    rows << row;
  }
  main.InsertRows(0, rows);
  // The rows went straight into the model and not through AddPaths, so this is called by hand
  // before the summary is read.
  window_->Renumber(main);
  // 10000 rows of 180 s are 1,800,000 s, exactly 500 hours; the hours run on past 24 instead of
  // turning into days.
  EXPECT_EQ(window_->SummaryText(), QStringLiteral(" Треков: 10000 [500:00:00]"));
  window_->resize(799, 573);
  window_->show();
  window_->MainView()->CenterOn(9000);
  QApplication::processEvents();
  const int top = window_->MainView()->rowAt(0);
  // Row 9000 is centred, so the first visible row lies above it by half of what the view shows.
  // The limits allow for different row heights.
  EXPECT_GT(top, 8950);
  EXPECT_LT(top, 9000);
  EXPECT_EQ(window_->MainView()->model()->rowCount(), 10000);
}

}  // namespace
