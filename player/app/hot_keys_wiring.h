#pragma once
// THotKeysWiring: the main window's side of hot keys and the notepad. It holds the hot-key table
// and hands every key pressed in the main window (and in windows that forward their keys, such
// as the jingle windows) to the KeyDispatcher, after the menu commands have taken their
// shortcuts; it carries out the dispatcher's actions on the window's controls, opens the "Hot
// keys" dialog, turns Alt+click on a row into the pre-listen request while slot 13 is on, and
// wires the notepad (TNotesFrm) to the Main list: descriptions of the selected and the starting
// row, the row marks when "Comment" is on, and the save at closing. The logic is in
// player/automation; this class connects controls to it. UI thread only.
#include <QObject>
#include <QSet>
#include <functional>

#include "player/automation/hot_key_table.h"
#include "player/automation/key_dispatcher.h"

class PlaylistModel;
class QAction;
class QKeyEvent;
class QMenu;
class TForm1;
class TNotesFrm;
class TVxListView;

class THotKeysWiring : public QObject, public HotKeyActions {
  Q_OBJECT
 public:
  explicit THotKeysWiring(TForm1& window);
  ~THotKeysWiring() override;

  HotKeyTable& Table() { return table_; }
  TNotesFrm* Notes() const { return notes_; }

  // --- building (in the window's construction order) -------------------------------------------
  // "Блокнот... (T)" in the playlist menu.
  void FillPlaylistMenu(QMenu* playlist);
  // "Горячие клавиши..." in the settings menu.
  void FillSettingsMenu(QMenu* settings);
  // Everything is built: the lists, the key filter, the notepad.
  void Attach();

  // The "Hot keys" dialog (modal).
  void ShowHotKeysDialog();

  // Keys pressed in `window` (a jingle window) are handled as the main window's.
  void ForwardKeysFrom(QWidget* window);
  // The jingle slot a digit fires (1..9); nothing until the jingles are wired.
  void SetJingleHandler(std::function<void(int)> fire) { fireJingle_ = std::move(fire); }
  // Alt+click on a row of `list` while slot 13 is on; nothing until the pre-listen output exists.
  void SetPreListenHandler(std::function<void(PlaylistModel& list, int row)> handler) {
    preListen_ = std::move(handler);
  }
  // A key press as the main window's key handling sees it; true when it was consumed.
  bool HandleKey(QWidget* receiver, QKeyEvent* event);

  // --- notepad ---------------------------------------------------------------------------------
  // "Comment" of player.ini: mark the rows that have a description.
  void SetRowMarksOn(bool on) { rowMarks_ = on; }
  bool RowMarksOn() const { return rowMarks_; }
  // The sequencer's step for the row on air.
  void ShowDescriptionOfRow(int row);
  // Row marks of all of Main (renumbering) or of the visible rows (a description shown).
  void MarkAllRows();
  void MarkVisibleRows();
  // The closing window: the memo is saved.
  void SaveNotes();

  // --- HotKeyActions ---------------------------------------------------------------------------
  void ToggleDebugWindow() override;
  void VolumeDown() override;
  void VolumeUp() override;
  void Play() override;
  void Stop() override;
  void NextTrack() override;
  void ToggleBreak() override;
  void ToggleRepeatTrack() override;
  void Pause() override;
  void ToggleNotepad() override;
  void ToggleMute() override;
  void SeekBack() override;
  void SeekForward() override;
  void FireJingle(int slot) override;
  void CancelProgress() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A menu command's shortcut typed under a layout whose letters are not Latin.
  bool ShortcutByKeyPosition(QKeyEvent* event);
  void SelectionChanged();
  void RowAltClicked(PlaylistModel& list, int row);

  TForm1& window_;
  HotKeyTable table_;
  KeyDispatcher dispatcher_{table_, *this};
  QSet<QWidget*> forwarding_;
  std::function<void(int)> fireJingle_;
  std::function<void(PlaylistModel&, int)> preListen_;
  TNotesFrm* notes_ = nullptr;
  bool rowMarks_ = false;
};
