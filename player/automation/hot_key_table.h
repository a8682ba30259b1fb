#pragma once
// The hot-key table: thirteen slots (profile keys "hk1".."hk13"). A slot holds a Windows
// virtual-key code (the codes stay Windows codes so that profiles move between stations); a
// negative value disables the slot and keeps its key. Slots 12 and 13 hold only a switch
// (1 on, -1 off). Also the set of keys the dialog lets the operator assign, and their names.
// Plain value type, any thread.
#include <QString>
#include <array>

enum HotKeySlot : int {
  kHotKeyPlay = 1,
  kHotKeyStop = 2,
  kHotKeyNext = 3,
  kHotKeyBreak = 4,
  kHotKeyRepeat = 5,
  kHotKeyMute = 6,
  kHotKeyNotepad = 7,
  kHotKeyPause = 8,
  kHotKeyPlay2 = 9,  // the second Play key, enabled together with slot 1
  kHotKeyVolumeDown = 10,
  kHotKeyVolumeUp = 11,
  kHotKeyLock = 12,       // switch: Alt+B shows or hides the lock
  kHotKeyPreListen = 13,  // switch: Alt+click on a row goes to the pre-listen output
};

class HotKeyTable {
 public:
  static constexpr int kSlots = 13;
  using Values = std::array<int, kSlots>;
  // P, S, N, B, R, M, T, Space, Enter, ",", ".", lock on, pre-listen on.
  static constexpr Values kDefaults{80, 83, 78, 66, 82, 77, 84, 32, 13, 188, 190, 1, 1};

  HotKeyTable() : values_(kDefaults) {}
  explicit HotKeyTable(const Values& values) : values_(values) {}

  const Values& ToValues() const { return values_; }
  // The stored value of slot 1..13 (0 for a slot out of range).
  int Value(int slot) const;
  // The virtual-key code of a key slot (1..11), whether enabled or not.
  int Key(int slot) const;
  // Enabled key, or switch on. A value of 0 (a damaged profile) counts as disabled.
  bool Enabled(int slot) const;
  // The slot whose key is `virtualKey` and which is enabled.
  bool Matches(int slot, int virtualKey) const { return Enabled(slot) && Key(slot) == virtualKey; }

  // Enables or disables a slot keeping its key; slot 1 takes slot 9 with it.
  void SetEnabled(int slot, bool on);
  // Every slot at once (the dialog's box at the top).
  void SetAllEnabled(bool on);
  // Assigns a key to slot 1..11 keeping its enabled state. False (nothing changed) for a slot
  // that holds a switch or a key outside the assignable set.
  bool Assign(int slot, int virtualKey);

  bool operator==(const HotKeyTable&) const = default;

 private:
  static bool ValidSlot(int slot) { return slot >= 1 && slot <= kSlots; }
  Values values_;
};

// Keys that may be assigned: Enter, Space, digits, letters, numeric-pad digits and operators
// (* + - . /), F1..F12, = , - . / ` and \.
bool IsAssignableKey(int virtualKey);
// The name the dialog shows: "Enter", "Space", "NUM 0".."NUM 9", "NUM *", "NUM +", "NUM -",
// "NUM .", "NUM /", "F1".."F12", "=", ",", "-", ".", "/", "`", "\", else the character with that
// code (digits and capital letters).
QString HotKeyName(int virtualKey);
// The label of a slot in the dialog ("Запуск" .. "Подслушка"); slot 9 has none of its own.
QString HotKeyCaption(int slot);
