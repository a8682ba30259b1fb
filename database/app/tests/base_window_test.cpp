// Base's main window offscreen over a small catalogue: the list and its counters, quick search,
// sorting, the list-only shortcuts, deleting from a filtered view, the export to the player
// (file first, then UM_LOAD_TEMP_LIST 1), the preview's pause and resume, and a screenshot.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QMenu>
#include <QTimer>
#include <QProgressBar>
#include <QTemporaryDir>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "common/settings/ini_file.h"
#include "database/app/base_window.h"
#include "database/app/options_dialog.h"
#include "database/app/statistics_window.h"
#include "database/app/tag_editor.h"
#include "database/catalogue/catalogue_file.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/preview_player.h"

namespace {

// Builds a record with just the fields these tests need; Clear comes first so that the rest do not
// hold leftover bytes. The duration is in milliseconds.
CatalogueRecord Record(const char* artist, const char* title, const QString& file, uint32_t ms) {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set(artist);
  r.title.Set(title);
  r.file.SetText(file);
  r.duration = ms;
  return r;
}

// Gives each test its own station folder, runtime folder, message bus and a saved catalogue of
// four tracks. The window is not made here: a test calls Open itself, after it has put any
// language or settings files in place.
class BaseWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::GuiApplication();
    audio::SetOfflineRendering(true);
    ASSERT_TRUE(runtime_.isValid());
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    // Set before the bus is created, so that a bus using the runtime folder works in the temporary
    // one and not in the user's.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    bus_ = std::make_unique<ipc::MessageBus>();
    QDir().mkpath(station_.Path("Database"));
    base_ = station_.Path("Database/Base.dfs");
    // The tests count on these rows: two spellings of one artist for case-blind matching, one file
    // of each type for equal shares of 25 percent, four different lengths for sorting, and 2500 ms
    // as a rounding tie.
    ASSERT_TRUE(WriteCatalogueFile(base_, {Record("ABBA", "Waterloo", "/m/a.mp3", 165000),
                                           Record("Beatles", "Help", "/m/b.ogg", 139000),
                                           Record("Abba", "SOS", "/m/c.wav", 200000),
                                           Record("Kino", "Blood", "/m/d.wma", 2500)}));
  }
  void TearDown() override {
    // The window was given a plain pointer to the bus, so it must be destroyed before the bus.
    window_.reset();
    bus_.reset();
    audio::FreeAll();
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }
  void Open(const QStringList& arguments) {
    window_ = std::make_unique<TBase_main_window>(ParseBaseCommandLine(arguments), bus_.get());
    window_->show();
    // The tests send keys and move the focus, which needs a window that is really on show. A
    // failed ASSERT leaves just this helper; the test body would still go on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Reads a cell by its row in the list as shown, so under a filter row 0 is the first match and
  // not the first record.
  QString Cell(int row, int column) { return window_->Model().CellText(row, column); }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  std::unique_ptr<ipc::MessageBus> bus_;
  std::unique_ptr<TBase_main_window> window_;
  QString base_;
};

TEST_F(BaseWindowTest, ListCountersQuickSearchAndSort) {
  Open({base_});
  EXPECT_EQ(window_->Model().rowCount(), 4);
  EXPECT_EQ(window_->Counter("FileCount")->text(), "4");
  EXPECT_EQ(window_->Counter("BaseName")->text(), base_);
  // Quick search: every key release in an edit searches; an arrow key does not.
  QLineEdit* artist = window_->SearchEdit(Catalogue::FieldArtist);
  artist->setFocus();
  // Matches "ABBA" and "Abba" whatever the case, so two of the four rows stay.
  QTest::keyClicks(artist, "ab");
  EXPECT_EQ(window_->Model().rowCount(), 2);
  EXPECT_EQ(window_->Counter("FoundCount")->text(), "2");
  artist->setText("beat");  // no key released: no search yet
  QTest::keyClick(artist, Qt::Key_Left);
  // Still the two rows for "ab", although the edit now says "beat": neither setText nor the arrow
  // key started a search. Return does, and leaves the Beatles row.
  EXPECT_EQ(window_->Model().rowCount(), 2);
  QTest::keyClick(artist, Qt::Key_Return);
  EXPECT_EQ(window_->Model().rowCount(), 1);
  EXPECT_EQ(Cell(0, Catalogue::ColTitle), "Help");

  // A header click drops the filter and sorts the whole catalogue, first descending.
  window_->List()->horizontalHeader()->sectionClicked(Catalogue::ColTime);
  ASSERT_EQ(window_->Model().rowCount(), 4);
  // Descending by length: 200000, 165000, 139000 and 2500 ms, so "SOS" comes first and "Blood"
  // last.
  EXPECT_EQ(Cell(0, Catalogue::ColTitle), "SOS");
  EXPECT_EQ(Cell(3, Catalogue::ColTitle), "Blood");
  EXPECT_TRUE(artist->text().isEmpty());
}

TEST_F(BaseWindowTest, ListShortcutsActOnlyWithTheListFocusedAndDeleteFollowsTheFilter) {
  Open({base_});
  QTableView* list = window_->List();
  QLineEdit* artist = window_->SearchEdit(Catalogue::FieldArtist);
  QTest::keyClicks(artist, "abba");
  ASSERT_EQ(window_->Model().rowCount(), 2);
  // Selects a row before the key goes to the search edit, so that a Del wrongly reaching the
  // catalogue would have something to delete and the count would show it.
  list->selectRow(1);
  window_->SelectionToCatalogue();
  // Del in the search edit edits the text, never the catalogue.
  artist->setFocus();
  QTest::keyClick(artist, Qt::Key_Delete);
  EXPECT_EQ(window_->Base().Count(), 4);
  // In the list it deletes the selected row of the filtered view; the filter stays.
  list->setFocus();
  // Row 1 of the filtered view is "SOS", which is record 2 of the catalogue. Deleting by the
  // view's number would remove "Help" instead and leave both matches on show.
  list->selectRow(1);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(window_->Base().Count(), 3);
  ASSERT_EQ(window_->Model().rowCount(), 1);
  EXPECT_EQ(Cell(0, Catalogue::ColTitle), "Waterloo");
  EXPECT_TRUE(window_->Base().Modified());
  EXPECT_EQ(window_->Counter("FileCount")->text(), "3");
}

TEST_F(BaseWindowTest, ExportWritesTheFileThenTellsThePlayer) {
  QList<std::pair<uint32_t, int64_t>> received;
  QByteArray fileWhenTold;
  // Stands in for the player. It reads the list file while the message is being handled, so the
  // contents compared later prove that the file was complete before the player was told.
  const ipc::WindowHandle player = bus_->RegisterWindow(kPlayerWindowClass, "Valmora", [&](uint32_t m, int64_t w, int64_t) -> int64_t {
    received.append({m, w});
    QFile f(station_.Path("Temp/DBTemp.m3u"));
    if (f.open(QIODevice::ReadOnly)) fileWhenTold = f.readAll();
    return 1;
  });
  // The player's window handle travels on the command line as a decimal number.
  Open({"fromplayer", QString::number(player), base_});
  window_->List()->selectRow(3);
  window_->SelectionToCatalogue();
  window_->ExportCommand();
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].first, UM_LOAD_TEMP_LIST);
  EXPECT_EQ(received[0].second, kTempListDatabase);
  // 2 500 ms are written as 2 seconds (ties to even).
  EXPECT_EQ(fileWhenTold, QByteArray("#EXTM3U\r\n#EXTINF:2,Kino - Blood\r\n/m/d.wma\r\n"));

  // A file that cannot be written tells the player nothing.
  QFile::remove(station_.Path("Temp/DBTemp.m3u"));
  // A folder of the same name makes writing the file fail. The message count then stays at 1, and
  // the user gets a report instead.
  ASSERT_TRUE(QDir().mkpath(station_.Path("Temp/DBTemp.m3u")));  // a folder where the file goes
  window_->ExportCommand();
  EXPECT_EQ(received.size(), 1);
  EXPECT_FALSE(messages_.messages.isEmpty());
}

// A deck that only keeps the state the preview asks for.
class FakeDeck : public TAudioEngine {
 public:
  FakeDeck() : TAudioEngine(nullptr) {}
  void Play(const QString& file, bool) override {
    played << file;
    state = kStatePlay;
    // With the fixed position of 61000 ms, this length makes the display read 01:01/03:20 and 30
    // percent (61000 of 200000 is 30.5).
    lengthMs = 200000;
  }
  int Pause() override {
    state = kStatePause;
    return 1;
  }
  int Resume() override {
    state = kStatePlay;
    ++resumed;
    return 1;
  }
  void Stop() override { state = kStateStop; }
  int GetPosition() override { return 61000; }
  void SetVolume(int v) override { volume = v; }
  QStringList played;
  int resumed = 0;
  // Outside the range of 0 to 100, so a volume that was never set cannot pass for a real one.
  int volume = -1;
};

TEST(PreviewPlayer, PlayResumesAPausedDeckAndTheDisplayFollowsTheState) {
  FakeDeck deck;
  PreviewPlayer preview(deck);
  preview.SetSliderPosition(30);
  // The slider counts from the loud end, so position 30 is volume 70.
  EXPECT_EQ(deck.volume, 70);
  EXPECT_EQ(preview.Tick().time, "00:00/00:00");
  preview.Play("/m/a.mp3");
  EXPECT_EQ(preview.Tick().time, "01:01/03:20");
  EXPECT_EQ(preview.Tick().percent, 30);
  // False says that the deck is paused now; PreviewPause stops its timer on this answer.
  EXPECT_FALSE(preview.Pause());
  EXPECT_FALSE(preview.Tick().playing);
  preview.Play("/m/other.mp3");  // paused: resumes, does not restart
  // Still the first file alone: the second Play resumed the paused deck and did not load its own
  // argument.
  EXPECT_EQ(deck.played, QStringList{"/m/a.mp3"});
  EXPECT_EQ(deck.resumed, 1);
  CatalogueRecord nameless = Record("", "", "/m/Some Song.mp3", 0);
  // Without artist and title, the name comes from the file name less its folder and extension. The
  // next check shows that blanks around the two fields are trimmed.
  EXPECT_EQ(PreviewPlayer::NameOf(nameless), "Some Song");
  EXPECT_EQ(PreviewPlayer::NameOf(Record(" ABBA ", "SOS ", "/x.mp3", 0)), "ABBA - SOS");
}

TEST_F(BaseWindowTest, OptionsTakeEffectAtOnceAndSurviveARestart) {
  Open({base_});
  EXPECT_TRUE(window_->Options().catalogue.qSearch);
  {
    // The dialog changes the window's options by reference, so it lives in an inner block and is
    // gone before the window is reset. The connection has to be made here because the test opens
    // the dialog itself.
    TOptFrm dialog(window_->Options(), window_->List()->font(), window_.get());
    QObject::connect(&dialog, &TOptFrm::changed, window_.get(), &TBase_main_window::ApplyOptions);
    dialog.Switch(6)->click();  // "Быстрый поиск" off
    dialog.SetColour(BaseOptions::ColourOgg, QColor(0x12, 0x34, 0x56));
    dialog.Output(BaseOptions::LeftChannel)->click();
  }
  // Reads the catalogue's own options, which shows that ApplyOptions passed the switch on and did
  // not just leave it in the window's copy.
  EXPECT_FALSE(window_->Base().Options().qSearch);
  // The list shows the new OGG colour at once (row 1 is "/m/b.ogg").
  EXPECT_EQ(window_->Model().data(window_->Model().index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(0x12, 0x34, 0x56));
  QTest::keyClicks(window_->SearchEdit(Catalogue::FieldArtist), "abba");
  EXPECT_EQ(window_->Model().rowCount(), 4);  // no quick search any more
  // Closed before it is destroyed, so that the normal closing steps run. The next Open works in
  // the same station folder and must find the options again.
  window_->close();
  window_.reset();

  Open({base_});
  EXPECT_FALSE(window_->Options().catalogue.qSearch);
  EXPECT_EQ(window_->Options().monType, BaseOptions::LeftChannel);
  EXPECT_EQ(window_->Model().Colours()[BaseOptions::ColourOgg], QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(window_->Options().lastBaseName, base_);
}

TEST_F(BaseWindowTest, TagEditorShowsTheRowAndFillsArtistAndTitleFromTheName) {
  TagEditorInput input;
  input.file = "/m/Lena Vale - Harbour Lights.mp3";
  // Lower case on purpose: the editor must pick the listed "Jazz" and not keep the text as typed.
  input.genre = "jazz";
  TTagEdit editor(input, true);
  EXPECT_EQ(editor.GenreBox()->currentText(), "Jazz");
  EXPECT_TRUE(editor.KeepGenreBox()->isChecked());
  editor.AutoFromFileName();
  EXPECT_EQ(editor.Field("Artist")->text(), "Lena Vale");
  EXPECT_EQ(editor.Field("Title")->text(), "Harbour Lights");
  editor.GenreBox()->setEditText("Chiptune");
  EXPECT_EQ(editor.Choice().genreItem, -1);
  editor.GenreBox()->setCurrentIndex(0);
  EXPECT_EQ(editor.Choice().genreItem, 0);
  // Item 0 alone would mean no genre, yet the ticked box wins and the genre is kept.
  EXPECT_EQ(MakeTagEdit(editor.Choice()).genreByte, kGenreKeep);  // "Не изменять" is on
}

TEST_F(BaseWindowTest, StatisticsRunOnTheHeldCatalogueAndReleaseItAfterwards) {
  Open({base_});
  QString artists, fileSize, legend;
  bool heldWhileOpen = false;
  // StatisticsCommand does not return while its window is open, so the checks are queued
  // beforehand and run inside the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TStatFrm*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    heldWhileOpen = window_->Base().Busy();
    // Sizes hides the gauge when the last results arrive, so the labels read below are final. This
    // is an EXPECT, so after a timeout the lambda still goes on to close the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Gauge()->isHidden(); }, 10000));
    artists = window->Value("Artists")->text();
    fileSize = window->Value("FileSize")->text();
    legend = window->Legend(0)->text();
    window->grab().save(QStringLiteral(VALMORA_BINARY_DIR "/base_statistics.png"));
    // Needed for StatisticsCommand to return; without it the test would hang.
    window->reject();
  });
  window_->StatisticsCommand();
  EXPECT_TRUE(heldWhileOpen);
  EXPECT_EQ(artists, "3");  // "ABBA" and "Abba" are one
  EXPECT_TRUE(fileSize.endsWith(" +"));  // the fixture's sizes are unknown
  // One MP3 among the four tracks.
  EXPECT_EQ(legend, "MP3: 25.000%");
  // The catalogue may be released a little after the window closes, so the test waits for the
  // button to be enabled before it checks Busy.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->Button("btnStatistics")->isEnabled(); }, 5000));
  EXPECT_FALSE(window_->Base().Busy());
}

// Base does not save while a `valmora scan` is changing the same file (it holds the file's lock
// from loading to saving): it says so, and saves once the scan is done.
TEST_F(BaseWindowTest, SavingWaitsForAScanOfTheSameFile) {
  Open({base_});
  const QString copy = station_.Path("Database/Copy.dfs");
  CatalogueFileLock scan;
  // Plays the part of the scan by holding the lock on the target, which does not exist yet.
  ASSERT_EQ(scan.TryLock(copy), CatalogueFileLock::Result::Locked);
  window_->SaveCommand(copy);
  // The refused save must leave no file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(copy));
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_TRUE(messages_.messages[0].text.contains("Another program is changing")) << messages_.messages[0].text.toStdString();
  scan.Unlock();
  window_->SaveCommand(copy);
  std::vector<CatalogueRecord> records;
  ASSERT_EQ(ReadCatalogueFile(copy, records), CatalogueReadResult::Read);
  EXPECT_EQ(records.size(), 4u);
}

TEST_F(BaseWindowTest, LanguageFileCaptionsColumnsAndTexts) {
  IniFile system(station_.Path("system.ini"));
  // Base reads its language when it starts, so both files must be written before Open.
  system.WriteString("Options", "LangDir", "EN");
  ASSERT_TRUE(system.Save());
  QDir().mkpath(station_.Path("Lang/EN"));
  QFile::remove(station_.Path("Lang/EN/lang_b.ini"));  // the station's own English: this test's file instead
  IniFile lang(station_.Path("Lang/EN/lang_b.ini"));
  lang.WriteString("Main.Captions", "btnClear", "Clear");
  lang.WriteString("Main.Captions", "btnToPlayer", "To player");
  // A caption for a control that does not exist must be passed over without harm.
  lang.WriteString("Main.Captions", "NoSuchControl", "ignored");
  lang.WriteString("Main.ListColumns", "c0", "Artist");
  lang.WriteString("Strings", "_str1", "records removed");
  ASSERT_TRUE(lang.Save());
  Open({base_});
  EXPECT_EQ(window_->Button("btnClear")->text(), "Clear");
  EXPECT_EQ(window_->Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Artist");
  // The file names just column c0, so column 1 shows the mark for a missing text.
  EXPECT_EQ(window_->Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "-");  // missing key
  // The export item takes the caption of "В плеер".
  EXPECT_EQ(window_->PopupMenu()->findChild<QAction*>("Exporttoplayer")->text(), "To player");
  EXPECT_EQ(window_->Base().Texts().recordsRemoved, "records removed");
}

TEST_F(BaseWindowTest, Screenshot) {
  Open({base_});
  window_->resize(1000, 600);
  window_->List()->selectRow(1);
  // Gives the event loop time to paint the new size and the selection before the picture is taken.
  // The test checks that the picture is saved, not how it looks.
  QTest::qWait(50);
  EXPECT_TRUE(window_->grab().save(QStringLiteral(VALMORA_BINARY_DIR "/base_main_window.png")));
}

}  // namespace

// The station's English file reaches the options and statistics windows as Base opens them, the
// pages and the close buttons among them.
TEST_F(BaseWindowTest, ShippedEnglishReachesTheOptionsAndStatisticsWindows) {
  IniFile system(station_.Path("system.ini"));
  system.WriteString("Options", "LangDir", "EN");
  ASSERT_TRUE(system.Save());
  QDir().mkpath(station_.Path("Lang/EN"));
  QFile::remove(station_.Path("Lang/EN/lang_b.ini"));
  // QFile::copy does not overwrite, which is why the old file is removed first.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VALMORA_SOURCE_DIR "/station/Lang/EN/lang_b.ini"), station_.Path("Lang/EN/lang_b.ini")));
  Open({base_});
  QStringList options, statistics;
  // As with the statistics, the options dialog blocks the command that opens it, so the reading is
  // queued first and the lambda must close the dialog.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    const auto* tabs = dialog->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) options << tabs->tabText(i);
    options << dialog->findChild<QPushButton*>("btnClose")->text();
    dialog->close();
  });
  window_->OptionsCommand();
  // The tab texts in page order, then the close button. They were gathered inside the lambda, so a
  // dialog that was not found shows up here as an empty list.
  EXPECT_EQ(options, (QStringList{"General", "Colour", "Output", "Close"}));
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TStatFrm*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    statistics << window->windowTitle() << window->findChild<QPushButton*>("btnClose")->text();
    window->reject();
  });
  window_->StatisticsCommand();
  EXPECT_EQ(statistics, (QStringList{"Statistics", "Close"}));
  // Lets the statistics work finish before TearDown destroys the window.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->Button("btnStatistics")->isEnabled(); }, 5000));
}
