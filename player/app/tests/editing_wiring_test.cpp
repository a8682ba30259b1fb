// The main window's editing wiring offscreen: menus and shortcuts, drops from the file browser
// and the desktop, the tag page following the selection and saving, the detector and the report
// on the main timer's ticks in simulated time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "common/testsupport/gui_application.h"
#include "common/audio/audio_device.h"
#include "common/testsupport/testsupport.h"
#include "common/ipc/protocol.h"
#include "player/app/editing_wiring.h"
#include "player/app/find_tab.h"
#include "player/app/main_window.h"
#include "player/playback/play_report.h"
#include "player/playback/row_factory.h"
#include "ui/file_browser_panel.h"
#include "ui/tag_page.h"
#include "ui/vx_list_view.h"

namespace {

// Shared by the test tones and Advance, whose step of kRate / 20 is 2205 sample frames, or 50 ms.
constexpr int kRate = 44100;

TVirtualItem MakeFileRowForWindow(const QString& path) { return MakeFileRow(path); }

// A file that cannot be opened reads as empty, so a missing report shows up as missing lines in
// the checks.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QApplication& App() { return testsupport::GuiApplication(); }

// Gives each test a main window on its own temporary station. Drops, menu commands and timer ticks
// are passed to the window directly, so nothing depends on a real drag, a running timer or the
// wall clock's pace.
class EditingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    audio::SetOfflineRendering(true);
    // The detector test opens a report file for writing itself, and QFile does not create missing
    // folders.
    QDir().mkpath(station_.Path("Report"));
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
  }
  // The window is destroyed before the audio library is freed, since its sequencer may still hold
  // a playing deck.
  void TearDown() override {
    window_.reset();
    audio::FreeAll();
  }
  // The file's base name is what rows show and what the report writes, so tests pick names they
  // can look for.
  QString Tone(const QString& name, double seconds) {
    const QString path = station_.Path("Temp/" + name + ".wav");
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, kRate, 2), kRate, 2));
    return path;
  }
  // Each 50 ms step renders sound, then ticks the decks, then runs the main timer once. The
  // detector and the report therefore see decks that already know of a track's end. The number of
  // steps matters too: Advance(1200) means 24 timer ticks.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20);
      window_->Sequencer().TickDecks();
      window_->maintimerTimer();
    }
  }
  // Finds the first action with exactly this text, submenus included, or returns null. Look an
  // action up again after the recent list changes, because its entries are replaced.
  QAction* Action(const QString& text) {
    for (QAction* a : window_->menuBar()->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  // A drop on a list's viewport as the window's event filter hands it on (Qt delivers drops
  // only from a real drag).
  bool Drop(TVxListView* view, QMimeData* mime, const QPoint& at) {
    // Takes ownership of the data, as a drop event does not own what it carries. Declared before
    // the event, it also outlives it.
    std::unique_ptr<QMimeData> data(mime);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // HandleListDrop runs only for data the window accepts, so false may mean either refused or
    // not handled.
    return window_->Editing().AcceptsListDrag(&drop) && window_->Editing().HandleListDrop(view, &drop);
  }

  testsupport::TempStation station_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(EditingWindowTest, MenusCarryTheCommandsAndTheirShortcuts) {
  const QList<std::pair<QString, QKeySequence>> shortcuts = {
      {"Создать", QKeySequence("Ctrl+N")},        {"Открыть...", QKeySequence("Ctrl+O")},
      {"Сохранить", QKeySequence("Ctrl+S")},      {"Вырезать", QKeySequence("Ctrl+X")},
      {"Копировать", QKeySequence("Ctrl+C")},     {"Вставить", QKeySequence("Ctrl+V")},
      {"Удалить", QKeySequence("Del")},           {"Удалить все", QKeySequence("Ctrl+Del")},
      {"Отменить", QKeySequence("Ctrl+Z")},       {"Выделить все", QKeySequence("Ctrl+A")},
      {"Поиск...", QKeySequence("Ctrl+F")},       {"Удалить с диска", QKeySequence("Ctrl+Shift+Del")},
  };
  // A missing action stops the test, because its shortcut could not be read through a null
  // pointer.
  for (const auto& [text, keys] : shortcuts) {
    QAction* a = Action(text);
    ASSERT_NE(a, nullptr) << text.toStdString();
    EXPECT_EQ(a->shortcut(), keys) << text.toStdString();
  }
  for (const char* text : {"Сохранить как...", "Добавить файл...", "Add Folder", "Добавить линейный вход",
                           "Вставить плейлист...", "Добавить треки из плейлиста...", "Randomize", "Slave to Master",
                           "Удалить несуществующие", "Переименовать файл...", "Копировать в папку...",
                           "Recalculate time", "Шрифт..."})
    EXPECT_NE(Action(text), nullptr) << text;
  EXPECT_FALSE(Action("Slave to Master")->isVisible());  // Temp only
  // Page 1 is the Temp list.
  window_->PlaylistTabs()->setCurrentIndex(1);
  EXPECT_TRUE(Action("Slave to Master")->isVisible());
  EXPECT_EQ(window_->windowTitle(), "Valmora - noname");

  // Recent playlists appear in the File menu as "1. path".
  window_->Editing().Editor().SetRecentPaths({"/lists/a.m3u", "/lists/b&c.m3u"});
  EXPECT_NE(Action("1. /lists/a.m3u"), nullptr);
  // Qt takes a single & in a menu text as the mnemonic mark, so the one in the path is doubled.
  EXPECT_NE(Action("2. /lists/b&&c.m3u"), nullptr);
  // A shorter list replaces the entries and numbers them from 1 again; the old ones must be gone,
  // not left behind it.
  window_->Editing().Editor().SetRecentPaths({"/lists/c.m3u"});
  EXPECT_EQ(Action("1. /lists/a.m3u"), nullptr);
  EXPECT_NE(Action("1. /lists/c.m3u"), nullptr);
}

TEST_F(EditingWindowTest, BrowserDropsGoToTheRowDesktopDropsToTheEnd) {
  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("first", 0.2)));
  main.AppendRow(MakeFileRowForWindow(Tone("second", 0.2)));
  // visualRect gives a usable position only once the window has its size, is shown and has handled
  // its layout events.
  window_->resize(799, 573);
  window_->show();
  QApplication::processEvents();
  TVxListView* view = window_->MainView();
  const QPoint onSecond(10, view->visualRect(main.index(1, 0)).center().y());
  // The files go in before the row under the pointer and keep their order: "first", "a", "b",
  // "second".
  EXPECT_TRUE(Drop(view, TFileBrowserPanel::MakeMimeData({Tone("a", 0.2), Tone("b", 0.2)}), onSecond));
  EXPECT_EQ(main.Count(), 4);
  EXPECT_EQ(main.Row(1).DisplayName(), "a");
  EXPECT_EQ(main.Row(2).DisplayName(), "b");
  EXPECT_EQ(main.Row(3).DisplayName(), "second");

  auto* desktop = new QMimeData;
  desktop->setUrls({QUrl::fromLocalFile(Tone("c", 0.2))});
  // The drop point is again over row 1, yet the file lands in row 4: for desktop files the
  // position is ignored.
  EXPECT_TRUE(Drop(view, desktop, onSecond));  // the window's rule: at the end
  EXPECT_FALSE(Drop(view, new QMimeData, onSecond));  // nothing the lists take
  EXPECT_EQ(main.Row(4).DisplayName(), "c");
  EXPECT_EQ(main.Row(4).Number(), "5");
  EXPECT_EQ(window_->SummaryText(), " Треков: 5 [0:00:00]");
}

TEST_F(EditingWindowTest, AGeneratedListSentWhileATrackPlaysFollowsThatTrack) {
  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("air", 1.0)));
  main.AppendRow(MakeFileRowForWindow(Tone("old", 1.0)));
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  // Leaves about 800 ms of the one-second "air" still to play when the new list arrives.
  Advance(200);
  const QString next = Tone("generated", 2.0);
  QFile stack(station_.Path("Temp/Stack.m3u"));
  ASSERT_TRUE(stack.open(QIODevice::WriteOnly));
  stack.write(("#EXTM3U\r\n#EXTINF:2,generated\r\n" + next + "\r\n").toUtf8());
  // Closed before the message is sent, so the whole list is on disk when the window reads it.
  stack.close();
  EXPECT_EQ(window_->HandleWindowMessage(UM_LOAD_TEMP_LIST, kTempListStack, 0), 1);
  ASSERT_EQ(main.Count(), 1);
  EXPECT_EQ(main.PlayingIndex(), -1);  // the track on air plays on without a row
  // 200 + 1200 ms is past the end of "air", so the sequencer has moved to row 0 of the new list.
  // The generated track lasts 2 s and is still playing at the check.
  Advance(1200);
  EXPECT_EQ(main.PlayingIndex(), 0);
  EXPECT_EQ(window_->Sequencer().Current().state, kStatePlay);
}

TEST_F(EditingWindowTest, SearchResultsDraggedOntoAListGoToTheRowUnderTheDrop) {
  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("first", 0.2)));
  main.AppendRow(MakeFileRowForWindow(Tone("second", 0.2)));
  window_->resize(799, 573);
  window_->show();
  QApplication::processEvents();
  FindResultsModel& results = window_->FindTab()->Model();
  SearchResult lena;
  lena.artist = "Lena Vale";
  lena.title = "Harbour Lights";
  lena.file = "/music/lena.mp3";
  lena.durationMs = 185000;
  SearchResult untitled;
  untitled.file = "/music/untitled.mp3";
  // Row 0 is the untitled result and row 1 the tagged one.
  results.SetResults({untitled, lena});
  // The selection's rows in list order, each once, whatever the order of its cells.
  QMimeData* dragged = results.mimeData({results.index(1, 2), results.index(0, 0), results.index(1, 0)});
  ASSERT_TRUE(dragged->hasFormat(results.mimeTypes().value(0)));
  TVxListView* view = window_->MainView();
  const QPoint onSecond(10, view->visualRect(main.index(1, 0)).center().y());
  EXPECT_TRUE(Drop(view, dragged, onSecond));
  ASSERT_EQ(main.Count(), 4);
  // With neither artist nor title the row is named after its file.
  EXPECT_EQ(main.Row(1).DisplayName(), "untitled");
  EXPECT_EQ(main.Row(2).DisplayName(), "Lena Vale - Harbour Lights");
  EXPECT_EQ(main.Row(2).Path(), "/music/lena.mp3");
  // 185000 ms is 185 s, or 3 minutes and 5 seconds.
  EXPECT_EQ(main.Row(2).text[kTextDuration], "03:05");
  EXPECT_EQ(main.Row(3).DisplayName(), "second");
  EXPECT_EQ(main.Row(3).Number(), "4");
  // Below the last row: at the end.
  EXPECT_TRUE(Drop(view, results.mimeData({results.index(1, 0)}), QPoint(10, view->viewport()->height() - 2)));
  EXPECT_EQ(main.Row(4).DisplayName(), "Lena Vale - Harbour Lights");
}

TEST_F(EditingWindowTest, EditMenuActsOnAFocusedTextFieldNotOnTheList) {
  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("kept", 0.2)));
  main.SelectOnly(0);
  // A text field made a child of the window, which also deletes it.
  auto* notes = new QPlainTextEdit(QStringLiteral("some notes"), window_.get());
  window_->show();
  window_->activateWindow();
  notes->setFocus();
  QApplication::processEvents();
  // The edit commands choose their target by focus, so the test means nothing unless the field
  // really has it.
  ASSERT_EQ(QApplication::focusWidget(), notes);
  notes->selectAll();
  // Cut empties the field, so Delete then finds no text in it. Even so it must not fall through to
  // the selected playlist row.
  for (const char* command : {"Вырезать", "Удалить"}) {
    ASSERT_TRUE(Action(command)->isEnabled()) << command;
    Action(command)->trigger();
    EXPECT_EQ(main.Count(), 1) << command;  // the playlist row stays
  }
  EXPECT_EQ(notes->toPlainText(), "");
  // Paste brings back the text that Cut put on the clipboard; Delete in between has not disturbed
  // it.
  Action("Вставить")->trigger();
  EXPECT_EQ(notes->toPlainText(), "some notes");
  EXPECT_EQ(main.Count(), 1);
}

TEST_F(EditingWindowTest, TagPageFollowsTheSelectionWhileShown) {
  PlaylistModel& main = window_->MainList();
  const QString path = Tone("plain", 0.2);
  main.AppendRow(MakeFileRowForWindow(path));
  window_->maintimerTimer();  // the first tick fills the genre box
  TTagPage* page = window_->Editing().TagPage();
  EXPECT_EQ(page->GenreBox()->count(), 149);
  main.SelectOnly(0);
  EXPECT_TRUE(page->Fields().path.isEmpty());  // not shown: not read
  auto* tabs = window_->findChild<QTabWidget*>("PlayerTabs");
  // The tag page is the last tab. Showing it reads the row selected earlier, without a new
  // selection.
  tabs->setCurrentIndex(tabs->count() - 1);
  EXPECT_EQ(page->Fields().path, path);
  EXPECT_TRUE(page->Fields().tag);  // a WAV file's record is always "TAG"
  page->Field("Title")->setText("Named");
  page->Field("Artist")->setText("Band");
  // Emitted directly, as a request from the page. Saving has to reach both sides: the row takes
  // its new name from artist and title, and the page shows the stored fields.
  emit page->SaveRequested();
  EXPECT_EQ(main.Row(0).DisplayName(), "Band - Named");
  EXPECT_EQ(page->Fields().title, "Named");
  // With nothing selected the page is emptied, so a later save cannot go to the file shown before.
  main.ClearSelection();
  EXPECT_TRUE(page->Fields().path.isEmpty());
}

TEST_F(EditingWindowTest, DetectorAndReportRunOnTheMainTimer) {
  const QDate today = QDate::currentDate();
  // The path comes from the same class that writes the report, so the test does not repeat its
  // naming rule.
  const QString reportFile = PlayReport(station_.Folder()).FileFor(today);
  QFile old(reportFile);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("08:00:00    Morning\r\n");
  old.close();
  // A window started later in the day shows today's lines on the first tick.
  window_.reset();
  // The old window was reset first, since assignment alone would build the new one while the old
  // one still existed.
  window_ = std::make_unique<TForm1>(TForm1::Options{false});
  auto* log = window_->findChild<QListWidget*>("LogList");
  window_->maintimerTimer();
  ASSERT_EQ(log->count(), 1);
  EXPECT_EQ(log->item(0)->text(), "08:00:00    Morning");

  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("one", 0.3)));
  main.AppendRow(MakeFileRowForWindow(Tone("two", 3)));
  QuietDetectionSettings quiet;
  quiet.on = true;
  // One second of silence sets the detector off.
  quiet.interval = 1;
  window_->Editing().SetQuietDetection(quiet);
  EXPECT_EQ(window_->findChild<QLabel*>("DetectorPanel")->text(), "Детектор тишины: Bкл");
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  window_->Sequencer().SetBreak(true);  // stop after the first track
  // "one" ends after 300 ms, and the break keeps "two" from following. About 300 ms of silence
  // have passed by now, too little for the detector.
  Advance(600);
  EXPECT_EQ(main.PlayingIndex(), -1);
  // Silence reaches its full second at about 1.3 s of the 1.6 s run so far. "two" lasts 3 s, so it
  // is still playing at the check.
  Advance(1000);  // silent for a second: the next track starts
  EXPECT_EQ(main.PlayingIndex(), 1);
  EXPECT_EQ(window_->Sequencer().Current().state, kStatePlay);
  const QStringList lines = QString::fromUtf8(ReadAll(reportFile)).split("\r\n", Qt::SkipEmptyParts);
  // The line written beforehand plus one for each started track: the report appends to today's
  // file and does not start it anew.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].endsWith("    one"));
  EXPECT_TRUE(lines[2].endsWith("    two"));
  EXPECT_EQ(log->count(), 3);
}

// The player exits while the detector's action keeps failing: the count of the repeats is not
// lost with it.
TEST_F(EditingWindowTest, ExitWritesTheDetectorsPendingCountOfFailures) {
  const QString reportFile = PlayReport(station_.Folder()).FileFor(QDate::currentDate());
  // The file was never created, so each attempt to play the row fails.
  window_->MainList().AppendRow(MakeFileRowForWindow(station_.Path("Temp/gone.mp3")));
  QuietDetectionSettings quiet;
  quiet.on = true;
  quiet.interval = 1;
  quiet.action = QuietDetectionSettings::kRestartPlaylist;
  window_->Editing().SetQuietDetection(quiet);
  // The silence is one second old at the 20th tick, which makes the first attempt; ticks 21 to 24
  // make the other four.
  Advance(1000 + 4 * 50);  // five attempts, none puts anything on air
  QStringList lines = QString::fromUtf8(ReadAll(reportFile)).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  // Just the first failure is written at once. The repeats are counted, so a lasting fault does
  // not add a line on every tick.
  EXPECT_TRUE(lines.last().contains("Silence detector: action 2 failed: nothing could be played")) << lines.last().toStdString();
  // Closing writes the pending count: five attempts less the one already reported gives "4 more
  // times".
  window_->PrepareToClose();
  lines = QString::fromUtf8(ReadAll(reportFile)).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_TRUE(lines.last().endsWith("    Silence detector: action 2 failed 4 more times")) << lines.last().toStdString();
}

TEST_F(EditingWindowTest, ARowStartedBeforeTheFirstTickIsListedOnce) {
  // A start-up command plays before the main timer's first tick: its report line is in today's
  // file and already in the list when the tick fills the list with today's lines.
  auto* log = window_->findChild<QListWidget*>("LogList");
  PlaylistModel& main = window_->MainList();
  main.AppendRow(MakeFileRowForWindow(Tone("early", 2)));
  main.SelectOnly(0);
  window_->Sequencer().PlaySelected();
  // The line is in the list before any timer tick, so the fill on the first tick meets an entry
  // that is also in today's file.
  ASSERT_EQ(log->count(), 1);
  window_->maintimerTimer();
  // Still one: the fill must replace what the list holds, or leave out what is already there, and
  // not add the line twice.
  ASSERT_EQ(log->count(), 1);
  EXPECT_TRUE(log->item(0)->text().endsWith("    early"));
}

}  // namespace
