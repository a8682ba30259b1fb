// The schedule tab, the event editor, the jingle menu, buttons and windows and the jingle list
// dialog in the main window offscreen, on the offline device; screenshots of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "common/audio/audio_device.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/automation_wiring.h"
#include "player/app/jingle_list_dialog.h"
#include "player/app/jingle_player_window.h"
#include "player/app/jingles_wiring.h"
#include "player/app/main_window.h"
#include "player/app/schedule_editor.h"
#include "player/app/schedule_tab.h"
#include "ui/vx_list_view.h"
#include "player/automation/schedule_list.h"
#include "player/frame/player_frame_host.h"

namespace {

// The one rate behind both the test tones and the clock: kRate / 20 is 2205 sample frames, the 50
// ms that one step of Advance stands for.
constexpr int kRate = 44100;

// Builds a fresh main window on a temporary station for each test. The tests reach the schedule
// and the jingle slots through the window's own automation, so what they change there is what the
// tab, menu and dialogs work on. Playback is moved on by Advance, not by waiting.
class AutomationWindows : public ::testing::Test {
 protected:
  // The order matters: Qt needs the application object before the first widget, and offline
  // rendering has to be switched on before the window sets up its players.
  void SetUp() override {
    testsupport::GuiApplication();
    audio::SetOfflineRendering(true);
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
    window_->resize(900, 600);
  }
  // The window goes first, so its decks are gone by the time the audio library is freed.
  void TearDown() override {
    window_.reset();
    audio::FreeAll();
  }
  // The base name of the file matters to the tests: it is what a jingle's tooltip shows. A failed
  // write is recorded, but the path is still returned.
  QString Tone(const QString& name, double seconds, double hz) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, hz, 0.3}}, kRate, 2), kRate, 2));
    return path;
  }
  // Works in whole 50 ms steps and rounds up: Advance(120) runs at t = 0, 50 and 100, so 150 ms
  // pass. Sound is rendered before the two ticks, so the sequencer and the automation both see the
  // position already reached.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20);
      window_->Sequencer().TickDecks();
      window_->Automation().Automation().Tick();
    }
  }
  // The picture is left in the build directory and compared with nothing; just a failed save
  // counts. ASSERT_TRUE leaves this helper alone, so the calling test runs on.
  void Shot(QWidget* w, const char* name) {
    const QString png = QStringLiteral(VALMORA_BINARY_DIR "/") + name;
    ASSERT_TRUE(w->grab().save(png));
  }
  // Bank() and List() refer into the window's automation, so their results must not be kept past
  // TearDown.
  JingleBank& Bank() { return window_->Automation().Automation().Jingles(); }
  ScheduleList& List() { return window_->Automation().Automation().Schedule(); }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  std::unique_ptr<TForm1> window_;
};

}  // namespace

TEST_F(AutomationWindows, ScheduleTabAddsEditsDeletesAndComesWithTheProfile) {
  TScheduleTab* tab = window_->Automation().ScheduleTab();
  ScheduleEditorState answer = ScheduleEditorState::ForNew(QDateTime(QDate(2026, 2, 3), QTime(7, 30, 15)));
  answer.target = "/air/news.mp3";
  answer.aboveAir = true;
  answer.level = 40;
  QList<ScheduleEditorState> starts;
  bool cancel = false;
  // Stands in for the modal editor and notes the state each click opens it with. It captures by
  // reference, so changing answer or cancel below alters the next click without a new runner.
  tab->SetEditorRunner([&](const ScheduleEditorState& start) -> std::optional<ScheduleEditorState> {
    starts << start;
    if (cancel) return std::nullopt;
    return answer;
  });
  tab->AddClicked();
  ASSERT_EQ(List().Count(), 1);
  // Column 5 shows the target and column 4 the level.
  EXPECT_EQ(tab->Model()->data(tab->Model()->index(0, 5), Qt::DisplayRole).toString(), "/air/news.mp3");
  EXPECT_EQ(tab->Model()->data(tab->Model()->index(0, 4), Qt::DisplayRole).toString(), "40");
  // Add with a row selected starts from a copy of it; Edit overwrites the selected row.
  tab->SelectRow(0);
  answer.target = "stop";
  tab->AddClicked();
  // The start state carries row 0's target, while the new row gets the answer's: the list is now
  // "/air/news.mp3", "stop".
  EXPECT_EQ(starts.last().target, "/air/news.mp3");
  ASSERT_EQ(List().Count(), 2);
  tab->SelectRow(0);
  answer.target = "next";
  tab->EditClicked();
  EXPECT_EQ(List().At(0).target, "next");
  // Row -1 clears the selection.
  tab->SelectRow(-1);
  answer.target = "prev";
  tab->EditClicked();  // no selection: nothing stored
  EXPECT_EQ(List().Count(), 2);
  cancel = true;
  tab->AddClicked();
  EXPECT_EQ(List().Count(), 2);
  // A list replaced while the editor is open (a "profile" event): the edit is added, not
  // written over the other list's row.
  cancel = false;
  // A copy, because the runner below replaces the live list. It holds "next" and "stop".
  const QList<ScheduleEvent> before = List().Events();
  tab->SetEditorRunner([&](const ScheduleEditorState&) -> std::optional<ScheduleEditorState> {
    // Row 0 still exists after this but is now "stop", so a mere range check on the index would
    // let the edit overwrite it. The expected result is "stop" followed by the added "prev".
    List().ReplaceAll({before[1]});
    return answer;
  });
  tab->SelectRow(0);
  tab->EditClicked();
  ASSERT_EQ(List().Count(), 2);
  EXPECT_EQ(List().At(0).target, "stop");
  EXPECT_EQ(List().At(1).target, "prev");
  // Puts "next" and "stop" back, the two events the profile part saves and expects again.
  List().ReplaceAll(before);

  // The profile: the box with its handler, then the schedule file; saved back with the profile.
  const QString file = station_.Path("Presets/Schedule/Evening.sdl");
  window_->SaveSchedule(file);
  // Emptied after saving, so the two events found later can only have come from the file.
  tab->ClearClicked();
  ProfileData data;
  data.scheduleState = true;
  ProfileApplyInfo info;
  info.scheduleFile = file;
  window_->ApplyProfile(data, info);
  EXPECT_TRUE(tab->OnBox()->isChecked());
  EXPECT_TRUE(window_->Automation().ScheduleRuns());
  ASSERT_EQ(List().Count(), 2);
  EXPECT_EQ(List().At(1).target, "stop");
  // No such file was saved: applying the profile must empty the list, not keep the previous
  // profile's events.
  info.scheduleFile = station_.Path("Presets/Schedule/None.sdl");
  data.scheduleState = false;
  window_->ApplyProfile(data, info);
  EXPECT_TRUE(List().IsEmpty());
  EXPECT_FALSE(window_->Automation().ScheduleRuns());
  ProfileLiveState live;
  window_->GatherProfile(data, live);
  EXPECT_FALSE(data.scheduleState);

  List().ReplaceAll(LoadScheduleFile(file));
  auto* tabs = window_->findChild<QTabWidget*>("PlayerTabs");
  tabs->setCurrentWidget(tab);
  window_->show();
  Shot(window_.get(), "player_schedule_tab.png");
  messages_.messages.clear();
}

TEST_F(AutomationWindows, EditorEnablesItsControlsByTheRules) {
  TScheduleEditor editor(ScheduleEditorState::ForNew(QDateTime(QDate(2026, 2, 3), QTime(7, 30))), QString());
  EXPECT_TRUE(editor.UseDateBox()->isChecked());
  EXPECT_TRUE(editor.ImmediateBox()->isChecked());
  EXPECT_FALSE(editor.DayBox(1)->isEnabled());
  EXPECT_FALSE(editor.LevelSlider()->isEnabled());
  EXPECT_TRUE(editor.Warning()->isHidden());
  // Without a date the event becomes a daily one: the weekday boxes open up, and the warning shows
  // until a day is ticked.
  editor.UseDateBox()->setChecked(false);
  EXPECT_TRUE(editor.DayBox(1)->isEnabled());
  EXPECT_FALSE(editor.Warning()->isHidden());  // daily without a day
  editor.AllDaysBox()->click();
  EXPECT_TRUE(editor.DayBox(6)->isChecked());
  EXPECT_TRUE(editor.Warning()->isHidden());
  // Playing above the air rules out the immediate start and gives the level slider its meaning.
  editor.AboveAirBox()->setChecked(true);
  EXPECT_FALSE(editor.ImmediateBox()->isEnabled());
  EXPECT_TRUE(editor.LevelSlider()->isEnabled());
  editor.LevelSlider()->setValue(35);
  EXPECT_EQ(editor.LevelValue()->text(), "35");
  // The upper-case extension checks that a playlist is recognised whatever the case.
  editor.TargetEdit()->setText("/air/Block.M3U");
  editor.show();
  Shot(&editor, "player_schedule_editor.png");
  editor.OkClicked();
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(messages_.messages[0].text, "Cannot run playlists in that mode.");
  const ScheduleEvent stored = editor.State().ToEvent();  // stored all the same
  EXPECT_EQ(stored.target, "/air/Block.M3U");
  EXPECT_EQ(stored.level, 35);
  // The length is passed explicitly, so the comparison does not depend on a terminating zero after
  // the seven day flags.
  EXPECT_EQ(std::string(stored.days.data(), 7), "1111111");
  // The expected time is built with the system locale's format, since a fixed text would fail on
  // machines with another locale.
  EXPECT_EQ(ScheduleCellText(stored, 1), QLocale::system().toString(QTime(7, 30), ScheduleTimeFormat(QLocale::system())));
}

TEST_F(AutomationWindows, JingleMenuButtonsAndWindows) {
  Bank().SetSlot(3, Tone("Station ID", 1.0, 880));
  // Brings the menu and the buttons in line with the slot just set.
  window_->Automation().Jingles().Refresh();
  TJinglesWiring& jingles = window_->Automation().Jingles();
  EXPECT_TRUE(jingles.MenuItem(3)->isEnabled());
  EXPECT_FALSE(jingles.MenuItem(4)->isEnabled());
  EXPECT_EQ(jingles.MenuItem(3)->text(), "3 " + Bank().Slot(3));
  EXPECT_EQ(jingles.Button(3)->toolTip(), "Джингл: Station ID");
  EXPECT_TRUE(jingles.Button(4)->toolTip().isEmpty());

  window_->show();
  // The digit key with the playlist focused, held down: one jingle.
  window_->activateWindow();
  window_->MainView()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), window_->MainView());
  // The last argument marks a press as auto-repeat: one real press and two repeats must open a
  // single window.
  for (bool repeat : {false, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"), repeat);
    QApplication::sendEvent(window_->MainView(), &press);
  }
  ASSERT_EQ(jingles.Windows().size(), 1);
  // The same slot again opens a second window beside the first; jingles may overlap.
  jingles.Button(3)->click();
  window_->PlayJingl(4);  // empty: nothing
  ASSERT_EQ(jingles.Windows().size(), 2);
  JinglePlayerWindow* w = jingles.Windows().first();
  EXPECT_EQ(w->windowTitle(), "Jingle");
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(w->VolumeSlider()->isVisibleTo(w));
  Advance(500);
  EXPECT_GT(w->Progress()->value(), 300);
  w->VolumeSlider()->setValue(60);  // this jingle and every later one
  EXPECT_EQ(Bank().JingleVolume(), 60);
  EXPECT_EQ(w->Player().Deck().GetVolume(), 60);
  EXPECT_EQ(jingles.Windows()[1]->VolumeSlider()->value(), 60);
  Shot(w, "player_jingle_window.png");
  w->CancelButton()->click();
  EXPECT_EQ(jingles.Windows().size(), 1);
  // 500 + 700 ms is past the end of the one-second tone, so the remaining window closes by itself.
  Advance(700);
  EXPECT_TRUE(jingles.Windows().isEmpty());  // the file ended

  Bank().PlayAboveAir(Tone("bed", 2.0, 440), 30, "Schedule: bed");
  ASSERT_EQ(jingles.Windows().size(), 1);
  EXPECT_EQ(jingles.Windows()[0]->windowTitle(), "Schedule: bed");
  // isVisibleTo asks whether the slider itself was hidden, whether or not the window is on screen.
  EXPECT_FALSE(jingles.Windows()[0]->VolumeSlider()->isVisibleTo(jingles.Windows()[0]));
  // No time has been rendered since the two-second bed started, so it is Shutdown that closes the
  // window, not the end of the file.
  window_->Automation().Shutdown();  // before the player shuts down
  EXPECT_TRUE(jingles.Windows().isEmpty());
}

TEST_F(AutomationWindows, JingleListChangesTheSlotsOnlyOnOk) {
  // Slots count from 1 but the dialog's rows from 0: item 8 is slot 9, and item 1 is slot 2.
  for (int slot = 1; slot <= 9; ++slot) Bank().SetSlot(slot, QStringLiteral("/j/%1.mp3").arg(slot));
  {
    TJingleListDialog dialog(Bank(), QString(), window_.get());
    EXPECT_FALSE(dialog.ChooseButton()->isEnabled());
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(8));
    dialog.UpdateButtons();
    EXPECT_TRUE(dialog.ChooseButton()->isEnabled());
    // Replaces the file dialog; both choices below get this same path.
    dialog.chooseFile = [] { return QStringLiteral("/new/nine.mp3"); };
    dialog.ChooseClicked();
    EXPECT_EQ(dialog.Rows().Selected(), 8);  // the ninth row stays selected
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
    dialog.ChooseClicked();
    EXPECT_EQ(dialog.Rows().Selected(), 2);  // else the next row
    // Acts on the row that choosing has just moved to, row 2, which is slot 3.
    dialog.RemoveClicked();
    EXPECT_TRUE(dialog.Rows().Row(2).isEmpty());
    dialog.LevelSlider()->setValue(40);  // at once, also when cancelled
    const QString lst = station_.Path("Presets/All.lst");
    dialog.chooseListToSave = [&] { return lst; };
    // Writes the dialog's edited rows, not the bank's slots: the file has the new path in slots 2
    // and 9 and nothing in slot 3.
    dialog.SaveClicked();
    dialog.show();
    Shot(&dialog, "player_jingle_list.png");
    dialog.reject();
    EXPECT_EQ(Bank().Slot(9), "/j/9.mp3");
    EXPECT_EQ(Bank().MusicLevelWhilePlaying(), 40);

    TJingleListDialog again(Bank(), QString(), window_.get());
    again.chooseListToLoad = [&] { return lst; };
    again.LoadClicked();
    EXPECT_EQ(Bank().Slot(2), "/j/2.mp3");  // loading fills the rows, not the slots
    again.OkClicked();
  }
  // The values come from the saved list by way of the second dialog, as the first one was
  // cancelled.
  EXPECT_EQ(Bank().Slot(2), "/new/nine.mp3");
  EXPECT_TRUE(Bank().Slot(3).isEmpty());
  EXPECT_EQ(Bank().Slot(9), "/new/nine.mp3");
  EXPECT_TRUE(messages_.messages.isEmpty());
}
