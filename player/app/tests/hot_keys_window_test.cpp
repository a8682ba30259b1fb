// Hot keys and the notepad in the real main window, offscreen: one table of key events through
// the window's key handling, Alt+click, the "Hot keys" dialog, and the notepad following the
// Main list with its descriptions and row marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "common/audio/audio_device.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "player/app/crossfade_page.h"
#include "player/app/debug_window.h"
#include "player/app/find_tab.h"
#include "player/app/hot_keys_dialog.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/main_window.h"
#include "player/app/notepad_window.h"
#include "player/automation/description_store.h"
#include "player/frame/profile_data.h"
#include "ui/vx_list_view.h"
#include "ui/vx_track.h"

namespace {

// Given to both MakeTone and WriteWav, so that the samples and the rate stated in the file agree.
constexpr int kRate = 44100;

// Holds one temporary station, its three tone files and at most one main window. SetUp makes the
// files but no window, so a test calls NewWindow() before it touches window_, search_ or
// readOnly_.
class HotKeysWindowTest : public ::testing::Test {
 protected:
  // The order of the names fixes the row numbers the tests rely on: "one" is row 0, "two" row 1
  // and "three" row 2, since NewWindow() adds tones_ in this order. A failed write ends SetUp at
  // once, and googletest then skips the test body.
  void SetUp() override {
    testsupport::GuiApplication();
    audio::SetOfflineRendering(true);
    for (const char* name : {"one", "two", "three"}) {
      const QString path = station_.Path(QStringLiteral("Temp/%1.wav").arg(QLatin1String(name)));
      ASSERT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{20, 440, 0.3}}, kRate, 2), kRate, 2));
      tones_ << path;
    }
  }
  // The window goes first because its sequencer works with the audio that FreeAll() releases.
  void TearDown() override {
    window_.reset();
    audio::FreeAll();
  }
  // A fresh window with the three rows in Main, shown, with the keyboard on the Main list.
  void NewWindow(bool comment = false) {
    // Destroyed before the new one is built. The assignment below would otherwise construct the
    // second window while the first still existed, and the table test calls this once for each
    // case.
    window_.reset();
    // The option is saved before the window is constructed, so that the file is already in place
    // for it. The notepad test that checks row marks passes true.
    IniFile ini(station_.Path(QStringLiteral("player.ini")));
    ini.WriteBool(QStringLiteral("Options"), QStringLiteral("Comment"), comment);
    ASSERT_TRUE(ini.Save());
    window_ = std::make_unique<TForm1>(TForm1::Options{false});
    window_->AddPaths(window_->MainList(), tones_);
    search_ = window_->FindTab()->TextEdit();
    // An extra control for the read-only case of the key table. The central widget is its parent
    // and deletes it with the window.
    readOnly_ = new QLineEdit(window_->centralWidget());
    readOnly_->setReadOnly(true);
    // The handler stands in for playing a jingle and only notes the slot. Zero means that none has
    // fired, so "jingle=7" in State() can come only from a call with slot 7.
    window_->HotKeys().SetJingleHandler([this](int slot) { jingle_ = slot; });
    jingle_ = 0;
    window_->resize(799, 573);
    window_->show();
    window_->activateWindow();
    Focus(window_->MainView());
  }
  // Moves the keyboard to a control and proves that it arrived, since Send() goes to whatever has
  // the focus. The ancestor test accepts a control that hands the focus on to one of its children.
  void Focus(QWidget* w) {
    w->setFocus();
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == w || w->isAncestorOf(focus)) << w->metaObject()->className();
  }
  // Looks a control up by its object name. The result is null when the name or the type does not
  // fit, and callers use it unchecked, so renaming a control in the window means changing the name
  // here too.
  template <typename T>
  T* Child(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  // What the keys can change, one "name=value" item each.
  QStringList State() {
    // The items come in a fixed order and number, which lets the table test compare two snapshots
    // index by index. The position is divided by 1000 to give seconds, so the "+5 sec" case reads
    // "position=5". An effect that has no item here, such as a moved gain slider, goes unnoticed
    // by the table.
    PlaybackSequencer& s = window_->Sequencer();
    return {QStringLiteral("playing=%1").arg(window_->MainList().PlayingIndex()),
            QStringLiteral("paused=%1").arg(s.Current().state == kStatePause),
            QStringLiteral("stop=%1").arg(s.StopRequested()),
            QStringLiteral("position=%1").arg(s.Current().GetPosition() / 1000),
            QStringLiteral("break=%1").arg(s.Break()),
            QStringLiteral("repeat=%1").arg(s.RepeatTrack()),
            QStringLiteral("mute=%1").arg(s.Muted()),
            QStringLiteral("volume=%1").arg(Child<TVxTrack>("VolumeBar")->Position()),
            QStringLiteral("lock=%1").arg(window_->BlockOverlayShown()),
            QStringLiteral("notepad=%1").arg(window_->HotKeys().Notes()->isVisible()),
            QStringLiteral("debug=%1").arg(window_->DebugWindow()->isVisible()),
            QStringLiteral("jingle=%1").arg(jingle_),
            QStringLiteral("search=%1").arg(search_->text())};
  }

  // Declared before window_, so it is destroyed after it, and the folder with the sound files
  // outlasts the window that plays them.
  testsupport::TempStation station_;
  QStringList tones_;
  std::unique_ptr<TForm1> window_;
  // search_ and readOnly_ point into the current window and are not owned here. NewWindow() sets
  // both again, so a copy kept from an earlier window must not be used.
  QLineEdit* search_ = nullptr;
  QLineEdit* readOnly_ = nullptr;
  int jingle_ = 0;
};

// A key as the window gets it from the keyboard: press (auto-repeated presses after it when
// held) and release, to the focused control.
struct Key {
  int key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  // What an edit control would insert. The search box case expects "search=p" from this text, not
  // from the key code.
  QString text = QString();
  quint32 scanCode = 0;  // XKB key code
  int repeats = 0;
};

// Delivers the events synchronously, so State() can be read straight afterwards. The target is
// taken once, so the release reaches the same control as the press even when the key moves the
// focus or opens a window.
void Send(const Key& k) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  for (int i = 0; i <= k.repeats; ++i) {
    // The last argument marks each press after the first as auto-repeated. With repeats = 2 the
    // control gets three presses, two of them marked, and then one release. The native virtual key
    // is left 0, so a key under another layout can be recognised only by its scan code.
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.scanCode, 0, 0, k.text, i > 0);
    QApplication::sendEvent(target, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.scanCode, 0, 0, k.text);
  QApplication::sendEvent(target, &release);
}

// Each case runs in its own window, so no case depends on the one before. The changed items must
// equal the list exactly: an extra side effect fails the case as much as a missing one, and an
// empty list means that the key must change nothing in State().
TEST_F(HotKeysWindowTest, KeyEventsThroughTheWindow) {
  // Bits that can be combined: kPlaying | kMuteButton is 17 and means that a row plays while the
  // Mute button has the focus.
  enum Setup { kNone = 0, kPlaying = 1, kLocked = 2, kSearchBox = 4, kReadOnlyBox = 8, kMuteButton = 16, kSlider = 32, kComboBox = 64 };
  struct Case {
    const char* what;
    int setup;
    // Changes the hot key table before the key is sent. nullptr makes an empty function, which the
    // loop skips, leaving the table as the new window has it.
    std::function<void(HotKeyTable&)> table;
    Key key;
    // Must be written in the order of State(), because the loop collects changes in that order:
    // "playing=-1" comes before "stop=1".
    QStringList changes;  // the items of State() that change, with their new values
  };
  const QString p = QStringLiteral("p");
  // 0x0417 and 0x0418 are the Cyrillic letters on the physical P and B keys, and the scan codes 33
  // and 56 identify those keys. The volume figures follow from one step of 10 for each press: a
  // single press gives 989, so the start is 999, and a press with two repeats gives 999 - 30 =
  // 969.
  const Case cases[] = {
      {"P plays the selected row", kNone, nullptr, {Qt::Key_P, {}, p}, {"playing=0"}},
      {"Shift+P plays like P", kNone, nullptr, {Qt::Key_P, Qt::ShiftModifier, "P"}, {"playing=0"}},
      {"Enter is the second Play key", kNone, nullptr, {Qt::Key_Return, {}, "\r"}, {"playing=0"}},
      {"P under a Russian layout, by its scan code", kNone, nullptr, {0x0417, {}, QStringLiteral("з"), 33}, {"playing=0"}},
      {"slot 1 off disables P", kNone, [](HotKeyTable& t) { t.SetEnabled(kHotKeyPlay, false); }, {Qt::Key_P, {}, p}, {}},
      {"slot 1 off disables Enter too", kNone, [](HotKeyTable& t) { t.SetEnabled(kHotKeyPlay, false); }, {Qt::Key_Return, {}, "\r"}, {}},
      {"Space pauses", kPlaying, nullptr, {Qt::Key_Space, {}, " "}, {"paused=1"}},
      {"Space does not press the focused button", kPlaying | kMuteButton, nullptr, {Qt::Key_Space, {}, " "}, {"paused=1"}},
      {"locked: Space does not pause", kPlaying | kLocked, nullptr, {Qt::Key_Space, {}, " "}, {}},
      {"locked: the notepad key still works", kPlaying | kLocked, nullptr, {Qt::Key_T, {}, "t"}, {"notepad=1"}},
      {"locked: Mute still works", kPlaying | kLocked, nullptr, {Qt::Key_M, {}, "m"}, {"mute=1"}},
      {"locked: the arrows are blocked", kPlaying | kLocked, nullptr, {Qt::Key_Right}, {}},
      {"Stop and Next on one key: only Stop", kPlaying, [](HotKeyTable& t) { t.Assign(kHotKeyStop, 'N'); }, {Qt::Key_N, {}, "n"}, {"playing=-1", "stop=1"}},
      {"N goes to the next row", kPlaying, nullptr, {Qt::Key_N, {}, "n"}, {"playing=1"}},
      {"B toggles Break", kPlaying, nullptr, {Qt::Key_B, {}, "b"}, {"break=1"}},
      {"R toggles Repeat track", kPlaying, nullptr, {Qt::Key_R, {}, "r"}, {"repeat=1"}},
      {"S stops", kPlaying, nullptr, {Qt::Key_S, {}, "s"}, {"playing=-1", "stop=1"}},
      {"a key in the search box goes to the search box", kSearchBox, nullptr, {Qt::Key_P, {}, p}, {"search=p"}},
      {"a digit in the search box is no jingle", kSearchBox, nullptr, {Qt::Key_1, {}, "1"}, {"search=1"}},
      {"a key in a combo box goes to the combo box", kComboBox, nullptr, {Qt::Key_P, {}, p}, {}},
      {"a read-only box does not keep the keys", kReadOnlyBox, nullptr, {Qt::Key_P, {}, p}, {"playing=0"}},
      {"held \",\": the volume goes on down", kNone, nullptr, {Qt::Key_Comma, {}, ",", 59, 2}, {"volume=969"}},
      {"Shift+, is the same key", kNone, nullptr, {Qt::Key_Less, Qt::ShiftModifier, "<", 59}, {"volume=989"}},
      {"held N goes on by one row only", kPlaying, nullptr, {Qt::Key_N, {}, "n", 57, 3}, {"playing=1"}},
      {"right arrow: +5 sec", kPlaying, nullptr, {Qt::Key_Right}, {"position=5"}},
      {"held right arrow goes on", kPlaying, nullptr, {Qt::Key_Right, {}, {}, 0, 1}, {"position=10"}},
      {"an arrow on a slider moves the slider", kPlaying | kSlider, nullptr, {Qt::Key_Right}, {}},
      {"a digit fires its jingle", kNone, nullptr, {Qt::Key_7, {}, "7"}, {"jingle=7"}},
      {"Alt+B toggles the lock, not Break", kPlaying, nullptr, {Qt::Key_B, Qt::AltModifier, "b"}, {"lock=1"}},
      {"Alt+B under a Russian layout too", kPlaying, nullptr, {0x0418, Qt::AltModifier, QStringLiteral("и"), 56}, {"lock=1"}},
      {"Alt+B with slot 12 off: nothing", kPlaying, [](HotKeyTable& t) { t.SetEnabled(kHotKeyLock, false); }, {Qt::Key_B, Qt::AltModifier, "b"}, {}},
      {"Ctrl+D shows the debug window once", kNone, nullptr, {Qt::Key_D, Qt::ControlModifier, "\x04"}, {"debug=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewWindow();
    // Runs before playback starts, and playback is started by a direct call below, so a case that
    // disables the Play slot could still use kPlaying.
    if (c.table) c.table(window_->HotKeys().Table());
    if (c.setup & kPlaying) {
      window_->MainList().SelectOnly(0);
      window_->Sequencer().PlaySelected();
    } else {
      // Row 0 is selected in both branches, which is why every case that plays by key expects
      // "playing=0".
      window_->MainList().SelectOnly(0);
    }
    if (c.setup & kLocked) window_->SetBlockOverlayShown(true);
    if (c.setup & kSearchBox) {
      auto* tabs = Child<QTabWidget>("PlayerTabs");
      // A control on a hidden page cannot take the focus, so the Find tab is brought to the front
      // before Focus() checks it.
      tabs->setCurrentWidget(window_->FindTab());
      search_->setEnabled(true);  // as when the search database answers
      Focus(search_);
    }
    if (c.setup & kReadOnlyBox) Focus(readOnly_);
    if (c.setup & kMuteButton) Focus(Child<QPushButton>("btnMute"));
    // State() has no item for this slider. The case shows that the arrow leaves the playing
    // position alone, not how far the slider moves.
    if (c.setup & kSlider) Focus(Child<QSlider>("GainSlider"));
    if (c.setup & kComboBox) Focus(window_->CrossfadePage()->PresetBox());
    // Taken after the whole setup, so that the playing row, the lock and the focus changes do not
    // count as effects of the key.
    const QStringList before = State();
    Send(c.key);
    const QStringList after = State();
    QStringList changed;
    for (int i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) changed << after[i];
    EXPECT_EQ(changed, c.changes);
  }
}

// Alt+clicks the same row with the slot off and then on, then clicks without Alt. The handler
// collects rows in a list, so a call too many shows as clearly as a missing one.
TEST_F(HotKeysWindowTest, AltClickGoesToPreListenOnlyWithSlot13On) {
  NewWindow();
  QList<int> heard;
  window_->HotKeys().SetPreListenHandler([&heard](PlaylistModel&, int row) { heard << row; });
  TVxListView* view = window_->MainView();
  // Lets the view finish its layout. visualRect() below is turned into a click position and has to
  // match what is on screen.
  QApplication::processEvents();
  const QPoint second = view->visualRect(window_->MainList().index(1, 2)).center();
  window_->HotKeys().Table().SetEnabled(kHotKeyPreListen, false);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, second);
  EXPECT_TRUE(heard.isEmpty());
  EXPECT_EQ(window_->MainList().FirstSelected(), 1);  // it only selects
  window_->HotKeys().Table().SetEnabled(kHotKeyPreListen, true);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, second);
  EXPECT_EQ(heard, QList<int>{1});
  // The list must still hold the single 1 from the Alt+click before. A plain click that reached
  // the handler would make it {1, 1}.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  EXPECT_EQ(heard, QList<int>{1});
}

// Works on the window's own table: the dialog's changes are read from it while the dialog is still
// open, and at the end the same table is gathered into a profile and set back from one. The steps
// build on each other, so moving one changes the values expected later.
TEST_F(HotKeysWindowTest, HotKeysDialogAssignsEnablesAndSaves) {
  NewWindow();
  HotKeyTable& table = window_->HotKeys().Table();
  THotKeysForm dialog(table, window_.get());
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hot keys"));
  EXPECT_EQ(dialog.KeyBox(kHotKeyPause)->text(), QStringLiteral("Space"));
  EXPECT_EQ(dialog.KeyBox(kHotKeyPlay2)->text(), QStringLiteral("Enter"));
  EXPECT_EQ(dialog.KeyBox(kHotKeyVolumeDown)->text(), QStringLiteral(","));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Key12"))->text(), QStringLiteral("Alt+B"));
  // The second Play key has no box of its own, as it is switched together with the first.
  EXPECT_EQ(dialog.EnableBox(kHotKeyPlay2), nullptr);

  // Waiting for a key: Esc cancels; keys outside the set are ignored; an assignable one is taken.
  QTest::mouseClick(dialog.KeyBox(kHotKeyStop), Qt::LeftButton);
  ASSERT_TRUE(dialog.WaitPanel()->isVisible());
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("WaitLabel"))->text(), QStringLiteral("Waiting for the new key..."));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("CancelLabel"))->text(), QStringLiteral("ESC to cancel"));
  const QString png = QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_hot_keys_waiting.png");
  EXPECT_TRUE(dialog.grab().save(png));
  QTest::keyClick(dialog.WaitPanel(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.WaitPanel()->isVisible());
  EXPECT_TRUE(dialog.isVisible());  // Esc did not close the dialog
  // 83 is the code of the letter S, so the cancelled wait has left the old key in place.
  EXPECT_EQ(table.Value(kHotKeyStop), 83);

  // Switched off first to show that assigning a key keeps the slot's state. The table gives a
  // disabled slot as the negative of its key code: Enter is 13, so -13 is expected below.
  table.SetEnabled(kHotKeyStop, false);
  QTest::mouseClick(dialog.KeyBox(kHotKeyStop), Qt::LeftButton);
  // Each of these must leave the panel waiting, so the next key in the loop, and Enter after it,
  // still belong to the same wait.
  for (Qt::Key ignored : {Qt::Key_Left, Qt::Key_Tab, Qt::Key_Semicolon}) {
    QTest::keyClick(dialog.WaitPanel(), ignored);
    EXPECT_TRUE(dialog.WaitPanel()->isVisible()) << ignored;
  }
  QTest::keyClick(dialog.WaitPanel(), Qt::Key_Return);  // the dialog's OK does not take it
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.WaitPanel()->isVisible());
  EXPECT_EQ(table.Value(kHotKeyStop), -13);  // the new key, still disabled
  EXPECT_EQ(dialog.KeyBox(kHotKeyStop)->text(), QStringLiteral("Enter"));
  QTest::mouseClick(dialog.KeyBox(kHotKeyNext), Qt::LeftButton);
  // The keypad modifier makes this a different key from the 5 in the digit row. Its Windows key
  // code is 101, which the profile check below expects, while the digit row's 5 would be 53.
  QTest::keyClick(dialog.WaitPanel(), Qt::Key_5, Qt::KeypadModifier);
  EXPECT_EQ(dialog.KeyBox(kHotKeyNext)->text(), QStringLiteral("NUM 5"));

  // Slot 1's box takes slot 9 along; the box at the top sets all.
  EXPECT_FALSE(dialog.AllBox()->isChecked());
  // This click switches the slot off, as it was on until now. Stop is off as well, from the step
  // above, so the click on the top box has several slots to bring back.
  dialog.EnableBox(kHotKeyPlay)->click();
  EXPECT_FALSE(table.Enabled(kHotKeyPlay2));
  dialog.AllBox()->click();
  for (int slot = 1; slot <= HotKeyTable::kSlots; ++slot) EXPECT_TRUE(table.Enabled(slot)) << slot;
  EXPECT_TRUE(dialog.EnableBox(kHotKeyStop)->isChecked());
  // One slot switched off is enough to clear the box at the top again.
  dialog.EnableBox(kHotKeyLock)->click();
  EXPECT_FALSE(table.Enabled(kHotKeyLock));
  EXPECT_FALSE(dialog.AllBox()->isChecked());
  ASSERT_TRUE(dialog.grab().save(QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_hot_keys.png")));

  // The table goes with the profile.
  ProfileData data;
  ProfileLiveState live;
  // Slots count from 1 and the profile's array from 0, hence the "- 1" in the lookups. Stop is +13
  // by now because the top box enabled it again, and the lock is negative because its box was
  // switched off last.
  window_->GatherProfile(data, live);
  EXPECT_EQ(data.hotKeys[kHotKeyStop - 1], 13);
  EXPECT_EQ(data.hotKeys[kHotKeyNext - 1], 101);
  EXPECT_EQ(data.hotKeys[kHotKeyLock - 1], -1);
  // Replaces the whole array, so Stop, Next and the lock, all changed above, must come back to
  // their defaults.
  data.hotKeys = HotKeyTable::kDefaults;
  window_->ApplyProfile(data, ProfileApplyInfo{});
  EXPECT_EQ(table.ToValues(), HotKeyTable::kDefaults);
}

// Adds notepad helpers to the same fixture. NewWindow() must still come first, as each helper goes
// through window_.
class NotepadWindowTest : public HotKeysWindowTest {
 protected:
  // Works the file name out from the row's own path, so the tests need not spell out how
  // description files are named.
  QString DescriptionOf(int row) {
    return DescriptionFileFor(window_->MainList().Row(row).Path(), DescriptionsFolder());
  }
  TNotesFrm* Notes() { return window_->HotKeys().Notes(); }
  // The action is worded the other way round: checked means that the notepad does not follow the
  // rows, so unchecking it turns following on.
  void Follow() { Notes()->DontReadAction()->setChecked(false); }
};

TEST_F(NotepadWindowTest, FollowsTheSelectionAndMarksRows) {
  NewWindow(true);
  PlaylistModel& main = window_->MainList();
  // Written before Renumber(), because the marks are worked out during that call. A file that
  // appears later leaves the row's mark as it was.
  ASSERT_TRUE(WriteFileAtomic(DescriptionOf(1), "Ведущий: объявить конкурс\r\n"));
  window_->Renumber(main);  // renumbering marks every row
  EXPECT_EQ(main.Row(0).imageIndex, kImagePlain);
  EXPECT_EQ(main.Row(1).imageIndex, kImageDescription);

  // By default the notepad does not follow the rows.
  EXPECT_TRUE(Notes()->DontReadAction()->isChecked());
  main.SelectOnly(1);
  EXPECT_FALSE(Notes()->isVisible());

  Follow();
  // Row 1 is already selected from the step above. Going to row 2 and back makes a real change of
  // selection, which the notepad can follow.
  main.SelectOnly(2);
  main.SelectOnly(1);
  ASSERT_TRUE(Notes()->isVisible());
  EXPECT_EQ(Notes()->Memo()->toPlainText(), QStringLiteral("Ведущий: объявить конкурс"));
  EXPECT_TRUE(Notes()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(Notes()->windowTitle(), QStringLiteral("Notepad"));
  // Placed in the main window's top-right corner, and the keyboard stays with the main window.
  const QRect frame = window_->frameGeometry();
  // QRect::right() is left + width - 1, so the notepad ends one pixel inside the main window's
  // frame. With left 100 and width 799 the main frame's right() is 898 and the notepad's is 897.
  EXPECT_EQ(Notes()->frameGeometry().right(), frame.left() + frame.width() - 2);
  EXPECT_GT(Notes()->frameGeometry().top(), frame.top());
  EXPECT_EQ(QApplication::focusWidget(), window_->MainView());
  const QString png = QStringLiteral(VALMORA_BINARY_DIR) + QStringLiteral("/player_notepad.png");
  ASSERT_TRUE(Notes()->grab().save(png));

  // A row without a description hides and clears; typing there and moving on makes one.
  main.SelectOnly(0);
  EXPECT_FALSE(Notes()->isVisible());
  EXPECT_TRUE(Notes()->Memo()->toPlainText().isEmpty());
  window_->HotKeys().ToggleNotepad();  // "Блокнот... (T)"
  ASSERT_TRUE(Notes()->isVisible());
  QTest::keyClicks(Notes()->Memo(), QStringLiteral("intro"));
  QTest::keyClick(Notes()->Memo(), Qt::Key_Escape);  // Esc hides
  EXPECT_FALSE(Notes()->isVisible());
  // Leaving row 0 comes before the file is read. The notepad is already hidden by then, so this
  // also shows that hiding it does not lose the typed text. The saved file ends with a line break
  // that was not typed.
  main.SelectOnly(2);
  QByteArray saved;
  ASSERT_TRUE(ReadWholeFile(DescriptionOf(0), saved));
  EXPECT_EQ(saved, "intro\r\n");
  EXPECT_EQ(main.Row(0).imageIndex, kImageDescription);  // the visible rows were marked again

  // The row that starts shows its description.
  main.SelectOnly(1);
  window_->Sequencer().PlaySelected();
  // Selects a row other than the playing one, so the last check can tell them apart: going back to
  // row 1 must bring up its text although row 0 stays selected.
  main.SelectOnly(0);
  EXPECT_EQ(Notes()->Memo()->toPlainText(), QStringLiteral("intro"));
  window_->Sequencer().NextTrack();
  EXPECT_EQ(main.PlayingIndex(), 2);
  window_->Sequencer().PreviousTrack();
  EXPECT_EQ(Notes()->Memo()->toPlainText(), QStringLiteral("Ведущий: объявить конкурс"));
}

TEST_F(NotepadWindowTest, ClosingSavesTheTextAndTheProfileKeepsFontAndFlag) {
  NewWindow();
  Follow();
  PlaylistModel& main = window_->MainList();
  ASSERT_TRUE(WriteFileAtomic(DescriptionOf(1), "old\r\n"));
  main.SelectOnly(1);
  // The typed text lands before "old" because the cursor stands at the start of a freshly loaded
  // text. That is why the file is expected to hold " and newold".
  QTest::keyClicks(Notes()->Memo(), QStringLiteral(" and new"));
  // The row is not left and the notepad is not hidden before this, so the new text can reach the
  // file only through the closing step.
  window_->PrepareToClose();
  QByteArray saved;
  ASSERT_TRUE(ReadWholeFile(DescriptionOf(1), saved));
  EXPECT_EQ(saved, " and newold\r\n");

  ProfileData data;
  ProfileLiveState live;
  window_->GatherProfile(data, live);
  // The flag has the same sense as the action: Follow() unchecked it, so the profile holds false,
  // and applying true checks it again.
  EXPECT_FALSE(data.notesReadTag);
  data.notesReadTag = true;
  data.notesFont.name = QStringLiteral("DejaVu Sans Mono");
  data.notesFont.size = 15;
  // A Windows colour keeps red in its lowest byte, the reverse of the usual RRGGBB notation, so
  // 0x0000FF has to become QColor(255, 0, 0).
  data.notesFont.color = 0x0000FF;  // red as a Windows colour
  data.notesFont.style = ProfileFont::kBold;
  window_->ApplyProfile(data, ProfileApplyInfo{});
  EXPECT_TRUE(Notes()->DontReadAction()->isChecked());
  EXPECT_EQ(Notes()->MemoFont().pointSize(), 15);
  EXPECT_TRUE(Notes()->MemoFont().bold());
  EXPECT_EQ(Notes()->MemoColour(), QColor(255, 0, 0));
  // A fresh object, so the values compared below come from the window and not from the data that
  // was just applied.
  ProfileData again;
  window_->GatherProfile(again, live);
  EXPECT_EQ(again.notesFont.size, 15);
  EXPECT_EQ(again.notesFont.color, 0x0000FF);
  EXPECT_EQ(again.notesFont.style, ProfileFont::kBold);
}

}  // namespace
