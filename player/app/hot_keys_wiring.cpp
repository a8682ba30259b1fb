/*
 * Takes key presses from an application-wide event filter and turns them into actions on the main
 * window. eventFilter keeps the presses aimed at that window or a forwarding one; HandleKey first
 * tries menu shortcuts by key position, then asks the dispatcher, which calls back into the action
 * methods here. Selection and renumbering take another path, from the Main list's signals to the
 * notepad and the row marks. Attach must run after the window's lists and views exist and before
 * anything that uses the notepad, because it creates notes_.
 */
#include "player/app/hot_keys_wiring.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

#include "player/app/debug_window.h"
#include "player/app/editing_wiring.h"
#include "player/app/hot_keys_dialog.h"
#include "player/app/main_window.h"
#include "player/app/notepad_window.h"
#include "player/automation/description_store.h"
#include "player/automation/virtual_key.h"
#include "player/frame/progress_operation.h"
#include "ui/vx_list_view.h"
#include "ui/vx_track.h"

namespace {

// Step for a volume position that VolumeDown and VolumeUp keep within 0 to 999.
constexpr int kVolumeStep = 10;

// Where the focus is, for the key handling's focus rule.
KeyFocus FocusKind(const QWidget* widget) {
  // An editable combo box or a spin box gives the focus to an inner line edit, so the parents are
  // searched as well, up to the window. A combo box counts as text entry even if it is not
  // editable.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return KeyFocus::TextEntry;
    if (w->isWindow()) break;
  }
  // A read-only edit takes no typing, so it is reported as Other, here and in the two tests below.
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->isReadOnly() ? KeyFocus::Other : KeyFocus::TextEntry;
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->isReadOnly() ? KeyFocus::Other : KeyFocus::TextEntry;
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->isReadOnly() ? KeyFocus::Other : KeyFocus::TextEntry;
  if (qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const TVxTrack*>(widget)) return KeyFocus::Slider;
  return KeyFocus::Other;
}

}  // namespace

THotKeysWiring::THotKeysWiring(TForm1& window) : window_(window) {}

// qApp is null once the application object is gone; there is then no filter to remove.
THotKeysWiring::~THotKeysWiring() {
  if (qApp) qApp->removeEventFilter(this);
}

void THotKeysWiring::FillPlaylistMenu(QMenu* playlist) {
  // The "(T)" is plain caption text: no shortcut is set on the action here.
  QAction* notes = playlist->addAction(QStringLiteral("Блокнот... (T)"));
  notes->setObjectName(QStringLiteral("NotepadAction"));
  connect(notes, &QAction::triggered, this, &THotKeysWiring::ToggleNotepad);
}

void THotKeysWiring::FillSettingsMenu(QMenu* settings) {
  QAction* keys = settings->addAction(QStringLiteral("Горячие клавиши..."));
  keys->setObjectName(QStringLiteral("HotKeysAction"));
  connect(keys, &QAction::triggered, this, &THotKeysWiring::ShowHotKeysDialog);
}

void THotKeysWiring::Attach() {
  notes_ = new TNotesFrm(&window_);
  // rowMarks_ is read at each call, here and in the Renumbered handler, so SetRowMarksOn takes
  // effect without connecting again.
  notes_->SetRowMarksRefresh([this] {
    if (rowMarks_) MarkVisibleRows();
  });
  PlaylistModel& main = window_.main_;
  connect(main.Selection(), &QItemSelectionModel::selectionChanged, this, &THotKeysWiring::SelectionChanged);
  connect(&main, &PlaylistModel::Renumbered, this, [this] {
    if (rowMarks_) MarkAllRows();
  });
  for (TVxListView* view : {window_.mainView_, window_.tempView_}) {
    PlaylistModel& list = view == window_.mainView_ ? window_.main_ : window_.temp_;
    // &list captures the model that the reference is bound to, not the loop's variable, so the
    // handler still names the right list after Attach has returned.
    connect(view, &TVxListView::RowAltClicked, this, [this, &list](int row) { RowAltClicked(list, row); });
  }
  // Every key pressed in the main window passes here after the shortcuts of its menu commands.
  qApp->installEventFilter(this);
}

void THotKeysWiring::ShowHotKeysDialog() {
  // The dialog writes into table_ directly, so there is no result of exec to evaluate.
  THotKeysForm dialog(table_, &window_);
  dialog.exec();
}

void THotKeysWiring::ForwardKeysFrom(QWidget* window) {
  forwarding_.insert(window);
  // The pointer serves only as a set key and is not dereferenced. Without the removal, a later
  // window at the same address would be taken for a forwarding one.
  connect(window, &QObject::destroyed, this, [this, window] { forwarding_.remove(window); });
}

bool THotKeysWiring::eventFilter(QObject* watched, QEvent* event) {
  // The application's filter sees the events of objects that are not widgets too, so the type test
  // must come before the cast.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  QWidget* top = widget->window();
  if (top != &window_ && !forwarding_.contains(top)) return false;
  // A key that nobody takes travels up to the window: it is handled once, where it arrives.
  const QWidget* focus = QApplication::focusWidget();
  // With the focus in a line edit, only the press addressed to that edit goes on; the same press
  // arriving at its parents is passed over. With no focus widget, only the press addressed to the
  // window itself counts.
  if (focus ? widget != focus : !widget->isWindow()) return false;
  return HandleKey(widget, static_cast<QKeyEvent*>(event));
}

bool THotKeysWiring::ShortcutByKeyPosition(QKeyEvent* event) {
  // Qt matches shortcuts by the character the layout types, so under a Cyrillic layout Alt+B
  // (the key that types "и") or Ctrl+O would reach no command; the commands take them by the
  // key's place on the US layout, as Windows' shortcuts do.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
  // Shift alone is ordinary typing, so Ctrl or Alt must be held.
  if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) return false;
  const int key = event->key();
  // Qt's codes for keys without a character start at Key_Escape, so what gets past here is a typed
  // character outside ASCII, such as the Cyrillic "И" (0x418).
  if (key < 0x80 || key >= Qt::Key_Escape) return false;  // Latin keys were matched by Qt already
  const int vk = VirtualKeyFromScanCode(event->nativeScanCode());
  const bool letterOrDigit = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
  if (!letterOrDigit) return false;
  // For A to Z and 0 to 9 the virtual-key code equals Qt's key code. Alt with the key that types
  // "и" gives vk 0x42, which is Qt::Key_B, and so the sequence Alt+B.
  const QKeySequence sequence(QKeyCombination(mods, static_cast<Qt::Key>(vk)));
  // The first enabled action with this sequence wins. If only disabled ones have it, the press
  // goes on to the dispatcher.
  for (QAction* action : window_.findChildren<QAction*>()) {
    if (action->isEnabled() && action->shortcuts().contains(sequence)) {
      action->trigger();
      return true;
    }
  }
  return false;
}

// A true result makes the filter swallow the press. Menu shortcuts come first, so a press that
// triggered a command does not reach the dispatcher as well.
bool THotKeysWiring::HandleKey(QWidget* receiver, QKeyEvent* event) {
  if (ShortcutByKeyPosition(event)) {
    event->accept();
    return true;
  }
  KeyStroke key;
  key.virtualKey = VirtualKeyFromEvent(*event);
  key.control = event->modifiers() & Qt::ControlModifier;
  key.autoRepeat = event->isAutoRepeat();
  key.text = event->text();
  // On false the event is left as it was and the receiver gets the key as usual.
  if (!dispatcher_.KeyPressed(key, FocusKind(receiver), window_.BlockOverlayShown())) return false;
  event->accept();
  return true;
}

void THotKeysWiring::RowAltClicked(PlaylistModel& list, int row) {
  // The press has selected the row already; with the switch off that is all.
  if (table_.Enabled(kHotKeyPreListen) && preListen_) preListen_(list, row);
}

// --- notepad -------------------------------------------------------------------------------------

void THotKeysWiring::SelectionChanged() {
  // A selection that only went away (the sequencer clears it before selecting the row that
  // starts) changes nothing.
  const int row = window_.main_.FirstSelected();
  // FirstSelected is negative when nothing is selected; the description shown before then stays.
  if (row >= 0) ShowDescriptionOfRow(row);
}

void THotKeysWiring::ShowDescriptionOfRow(int row) {
  // A row outside the list leaves the notepad as it is.
  if (row < 0 || row >= window_.main_.Count()) return;
  notes_->Notepad().ShowDescription(DescriptionFileFor(window_.main_.Row(row).Path(), DescriptionsFolder()));
}

void THotKeysWiring::MarkAllRows() {
  // The bounds are the first and last row, both zero-based; an empty list gives -1 as the last.
  MarkDescriptionRows(window_.main_, 0, window_.main_.Count() - 1, DescriptionsFolder());
}

void THotKeysWiring::MarkVisibleRows() {
  // A negative answer of rowAt, for no row at that height, becomes row 0. The end is a fixed
  // number of rows below the top, not measured from the view's height.
  const int top = std::max(0, window_.mainView_->rowAt(0));
  MarkDescriptionRows(window_.main_, top, top + kDescriptionMarkRows, DescriptionsFolder());
}

void THotKeysWiring::SaveNotes() { notes_->Notepad().SavePending(); }

// --- HotKeyActions -------------------------------------------------------------------------------

void THotKeysWiring::ToggleDebugWindow() { window_.ToggleDebugWindow(); }

void THotKeysWiring::VolumeDown() {
  // Stops at the lower end: from position 4 the step would give -6, and 0 is set.
  window_.SetMasterVolumePosition(std::max(0, window_.volumeBar_->Position() - kVolumeStep));
}

void THotKeysWiring::VolumeUp() {
  // Stops at the upper end: from position 995 the step would give 1005, and 999 is set.
  window_.SetMasterVolumePosition(std::min(999, window_.volumeBar_->Position() + kVolumeStep));
}

// The transport keys press their buttons, so a button the profile disabled stays without effect.
void THotKeysWiring::Play() { window_.playButton_->click(); }
void THotKeysWiring::Stop() { window_.stopButton_->click(); }
void THotKeysWiring::NextTrack() { window_.nextButton_->click(); }
void THotKeysWiring::ToggleBreak() { window_.breakButton_->click(); }
void THotKeysWiring::ToggleRepeatTrack() { window_.repeatTrackButton_->click(); }
void THotKeysWiring::Pause() { window_.pauseButton_->click(); }
void THotKeysWiring::ToggleMute() { window_.muteButton_->click(); }
void THotKeysWiring::SeekBack() { window_.back5Button_->click(); }
void THotKeysWiring::SeekForward() { window_.forward5Button_->click(); }

void THotKeysWiring::ToggleNotepad() { notes_->Toggle(); }

void THotKeysWiring::FireJingle(int slot) {
  // Calling an empty std::function would throw, so a digit does nothing until SetJingleHandler has
  // been called.
  if (fireJingle_) fireJingle_(slot);
}

void THotKeysWiring::CancelProgress() { window_.editing_->Progress().Cancel(); }
