#pragma once
// The main window's key handling, without the window: every key pressed anywhere in the main
// window (or a jingle window) comes here, after the menu commands have taken their shortcuts.
//  1. Ctrl+D shows or hides the debug window.
//  2. A key pressed in an editable text box, a combo box or a spin box belongs to that control.
//  3. The key code (modifiers are not looked at) against the hot-key table, in three chains,
//     each acting on its first enabled slot with that key:
//       10 volume down, 11 volume up, then unless locked 1 or 9 Play, 2 Stop, 3 Next;
//       unless locked 4 Break, 5 Repeat, 8 Pause;
//       whatever the lock 7 notepad, 6 Mute.
//  4. Left and right arrows: -5 sec and +5 sec, unless a slider has the focus or the lock is
//     shown (the two buttons lie under it).
// Characters: "1".."9" fire the jingle slot of that number under the same focus rule; Esc sets
// the cancel flag of the progress window.
// A key that ran something is consumed, so that it does not also reach the focused control
// (Space must not press the focused button). Auto-repeat acts only for the volume keys and the
// arrows; a repeated hot key is still consumed.
// UI thread.
#include <QString>

#include "player/automation/hot_key_table.h"

// What the key handling may do; the main window carries it out.
class HotKeyActions {
 public:
  virtual ~HotKeyActions();
  virtual void ToggleDebugWindow() = 0;
  virtual void VolumeDown() = 0;  // master volume by 10 of 1000
  virtual void VolumeUp() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void NextTrack() = 0;
  virtual void ToggleBreak() = 0;
  virtual void ToggleRepeatTrack() = 0;
  virtual void Pause() = 0;
  virtual void ToggleNotepad() = 0;
  virtual void ToggleMute() = 0;
  virtual void SeekBack() = 0;     // "-5 sec"
  virtual void SeekForward() = 0;  // "+5 sec"
  virtual void FireJingle(int slot) = 0;  // 1..9
  virtual void CancelProgress() = 0;
};

// Where the keyboard focus is, as far as the key handling cares.
enum class KeyFocus {
  Other,
  TextEntry,  // editable text box (not a read-only one), combo box, decimal spin box
  Slider,
};

struct KeyStroke {
  int virtualKey = 0;  // VirtualKeyFromQt
  bool control = false;
  bool autoRepeat = false;
  QString text;        // the characters the key types
};

class KeyDispatcher {
 public:
  KeyDispatcher(const HotKeyTable& table, HotKeyActions& actions) : table_(table), actions_(actions) {}

  // Handles one key press; true when it is consumed. `locked`: the lock over the transport
  // buttons is shown.
  bool KeyPressed(const KeyStroke& key, KeyFocus focus, bool locked);

 private:
  bool HotKeys(const KeyStroke& key, bool locked);

  const HotKeyTable& table_;
  HotKeyActions& actions_;
};
