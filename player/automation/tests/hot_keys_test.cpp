// The hot-key table, Qt keys as virtual keys, and the key handling's chains, focus rule and
// auto-repeat rule without a window.
#include <gtest/gtest.h>

#include <QStringList>

#include "player/automation/hot_key_table.h"
#include "player/automation/key_dispatcher.h"
#include "player/automation/virtual_key.h"

namespace {

TEST(HotKeyTable, EnablingAssigningAndDamagedValues) {
  HotKeyTable t;
  EXPECT_EQ(t.ToValues(), HotKeyTable::kDefaults);
  EXPECT_TRUE(t.Matches(kHotKeyPlay, 'P'));
  EXPECT_TRUE(t.Enabled(kHotKeyLock));

  // Slot 1 takes slot 9 with it; the keys are kept as negative values.
  t.SetEnabled(kHotKeyPlay, false);
  EXPECT_EQ(t.Value(kHotKeyPlay), -80);
  EXPECT_EQ(t.Value(kHotKeyPlay2), -13);
  EXPECT_FALSE(t.Matches(kHotKeyPlay2, kVkReturn));

  // A new key keeps the disabled state; switches and keys outside the set are refused.
  EXPECT_TRUE(t.Assign(kHotKeyPlay, 'Q'));
  EXPECT_EQ(t.Value(kHotKeyPlay), -'Q');
  EXPECT_FALSE(t.Assign(kHotKeyLock, 'Q'));
  EXPECT_FALSE(t.Assign(kHotKeyStop, kVkEscape));
  EXPECT_FALSE(t.Assign(kHotKeyStop, kVkLeft));
  EXPECT_EQ(t.Value(kHotKeyStop), 83);

  t.SetAllEnabled(false);
  for (int slot = 1; slot <= HotKeyTable::kSlots; ++slot) EXPECT_FALSE(t.Enabled(slot)) << slot;
  t.SetAllEnabled(true);
  EXPECT_EQ(t.Value(kHotKeyPlay), 'Q');
  EXPECT_EQ(t.Value(kHotKeyPreListen), 1);

  // 0 (or the one value without a positive twin) from a damaged profile is off, and enabling
  // it gives the slot its built-in key back.
  HotKeyTable damaged({0, INT_MIN, 78, 66, 82, 77, 84, 32, 13, 188, 190, 0, -1});
  EXPECT_FALSE(damaged.Enabled(kHotKeyPlay));
  EXPECT_FALSE(damaged.Matches(kHotKeyStop, 0));
  damaged.SetEnabled(kHotKeyStop, true);
  EXPECT_EQ(damaged.Value(kHotKeyStop), 83);
}

TEST(HotKeyTable, AssignableKeysAndTheirNames) {
  const struct {
    int code;
    const char* name;  // nullptr: not assignable
  } cases[] = {
      {13, "Enter"}, {32, "Space"}, {48, "0"}, {57, "9"}, {65, "A"}, {90, "Z"}, {96, "NUM 0"}, {105, "NUM 9"},
      {106, "NUM *"}, {107, "NUM +"}, {109, "NUM -"}, {110, "NUM ."}, {111, "NUM /"}, {112, "F1"}, {123, "F12"},
      {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "`"}, {220, "\\"},
      {8, nullptr}, {27, nullptr}, {37, nullptr}, {47, nullptr}, {58, nullptr}, {108, nullptr}, {124, nullptr},
      {186, nullptr}, {193, nullptr}, {219, nullptr}, {221, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAssignableKey(c.code), c.name != nullptr) << c.code;
    if (c.name) {
      EXPECT_EQ(HotKeyName(c.code), QString::fromUtf8(c.name)) << c.code;
    }
  }
}

TEST(VirtualKey, QtKeysAsWindowsCodes) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    int expected;
  } cases[] = {
      {Qt::Key_P, Qt::ShiftModifier, 33, 80},          // modifiers do not change the key
      {Qt::Key_5, Qt::NoModifier, 14, 53},
      {Qt::Key_5, Qt::KeypadModifier, 84, 101},        // numeric pad
      {Qt::Key_Asterisk, Qt::KeypadModifier, 63, 106},
      {Qt::Key_Plus, Qt::KeypadModifier, 86, 107},
      {Qt::Key_Minus, Qt::KeypadModifier, 82, 109},
      {Qt::Key_Comma, Qt::KeypadModifier, 91, 110},    // the decimal key of a layout that types ","
      {Qt::Key_Slash, Qt::KeypadModifier, 106, 111},
      {Qt::Key_Enter, Qt::KeypadModifier, 104, 13},
      {Qt::Key_Home, Qt::KeypadModifier, 79, 36},      // Num Lock off
      {Qt::Key_Less, Qt::ShiftModifier, 59, 188},      // Shift+,
      {Qt::Key_Greater, Qt::ShiftModifier, 60, 190},
      {Qt::Key_Exclam, Qt::ShiftModifier, 10, 49},     // Shift+1
      {Qt::Key_Asterisk, Qt::ShiftModifier, 17, 56},   // Shift+8, not the pad's *
      {Qt::Key_Plus, Qt::ShiftModifier, 21, 187},
      {Qt::Key_Underscore, Qt::ShiftModifier, 20, 189},
      {Qt::Key_Bar, Qt::ShiftModifier, 51, 220},
      {Qt::Key_AsciiTilde, Qt::ShiftModifier, 49, 192},
      {Qt::Key_F12, Qt::NoModifier, 96, 123},
      {Qt::Key_Return, Qt::NoModifier, 36, 13},
      {Qt::Key_Space, Qt::NoModifier, 65, 32},
      {Qt::Key_Left, Qt::NoModifier, 113, 37},
      // A Russian layout: letters by their place on the US layout.
      {0x0417, Qt::NoModifier, 33, 80},                // З is on P
      {0x0417, Qt::ShiftModifier, 33, 80},
      {0x0411, Qt::NoModifier, 59, 188},               // Б is on ","
      {0x042E, Qt::NoModifier, 60, 190},               // Ю is on "."
      {0x0416, Qt::NoModifier, 47, 186},               // Ж is on ";"
      {0x0417, Qt::NoModifier, 0, 0},                  // no scan code: no key
      {Qt::Key_Adiaeresis, Qt::NoModifier, 48, 222},   // a German Ä, on the US apostrophe
  };
  for (const auto& c : cases)
    EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers, c.scanCode), c.expected) << std::hex << c.key;
}

// Records what the key handling asked for.
class Recorder : public HotKeyActions {
 public:
  QStringList done;
  void ToggleDebugWindow() override { done << "debug"; }
  void VolumeDown() override { done << "volume-"; }
  void VolumeUp() override { done << "volume+"; }
  void Play() override { done << "play"; }
  void Stop() override { done << "stop"; }
  void NextTrack() override { done << "next"; }
  void ToggleBreak() override { done << "break"; }
  void ToggleRepeatTrack() override { done << "repeat"; }
  void Pause() override { done << "pause"; }
  void ToggleNotepad() override { done << "notepad"; }
  void ToggleMute() override { done << "mute"; }
  void SeekBack() override { done << "-5"; }
  void SeekForward() override { done << "+5"; }
  void FireJingle(int slot) override { done << QStringLiteral("jingle%1").arg(slot); }
  void CancelProgress() override { done << "cancel"; }
};

KeyStroke Press(int vk, const char* text = "", bool control = false, bool autoRepeat = false) {
  KeyStroke k;
  k.virtualKey = vk;
  k.control = control;
  k.autoRepeat = autoRepeat;
  k.text = QString::fromLatin1(text);
  return k;
}
KeyStroke Held(int vk, const char* text = "") { return Press(vk, text, false, true); }

TEST(KeyDispatcher, ChainsFocusLockAndRepeat) {
  struct Case {
    const char* what;
    void (*setup)(HotKeyTable&);
    KeyStroke key;
    KeyFocus focus;
    bool locked;
    bool consumed;
    QStringList done;
  };
  auto none = [](HotKeyTable&) {};
  const Case cases[] = {
      // Each chain acts on its first match; the three chains are independent.
      {"Stop and Next on one key", [](HotKeyTable& t) { t.Assign(kHotKeyNext, 'S'); }, Press('S'), KeyFocus::Other, false, true, {"stop"}},
      {"Stop and Pause on one key", [](HotKeyTable& t) { t.Assign(kHotKeyPause, 'S'); }, Press('S'), KeyFocus::Other, false, true, {"stop", "pause"}},
      {"volume before Play", [](HotKeyTable& t) { t.Assign(kHotKeyPlay, 188); }, Press(188), KeyFocus::Other, false, true, {"volume-"}},
      {"Mute and notepad on one key", [](HotKeyTable& t) { t.Assign(kHotKeyMute, 'T'); }, Press('T'), KeyFocus::Other, false, true, {"notepad"}},
      {"a disabled slot", [](HotKeyTable& t) { t.SetEnabled(kHotKeyStop, false); }, Press('S'), KeyFocus::Other, false, false, {}},
      // The lock blocks the transport keys (they are still consumed) and the arrows.
      {"locked Space", none, Press(' '), KeyFocus::Other, true, true, {}},
      {"locked volume", none, Press(190), KeyFocus::Other, true, true, {"volume+"}},
      {"locked Mute", none, Press('M'), KeyFocus::Other, true, true, {"mute"}},
      {"locked arrow", none, Press(kVkRight), KeyFocus::Other, true, true, {}},
      {"arrow", none, Press(kVkLeft), KeyFocus::Other, false, true, {"-5"}},
      {"arrow on a slider", none, Press(kVkRight), KeyFocus::Slider, false, false, {}},
      {"hot key on a slider", none, Press('P'), KeyFocus::Slider, false, true, {"play"}},
      // Text boxes keep their keys; Esc still cancels the progress window.
      {"text box", none, Press('P', "p"), KeyFocus::TextEntry, false, false, {}},
      {"Esc in a text box", none, Press(kVkEscape, "\x1b"), KeyFocus::TextEntry, false, false, {"cancel"}},
      {"Ctrl+D in a text box", none, Press('D', "\x04", true), KeyFocus::TextEntry, false, true, {"debug"}},
      // Auto-repeat: only the volume keys and the arrows act.
      {"held volume", none, Held(188), KeyFocus::Other, false, true, {"volume-"}},
      {"held arrow", none, Held(kVkRight), KeyFocus::Other, false, true, {"+5"}},
      {"held Play", none, Held('P', "p"), KeyFocus::Other, false, true, {}},
      {"held notepad", none, Held('T', "t"), KeyFocus::Other, false, true, {}},
      // Digits fire jingles, by the character typed.
      {"digit", none, Press('3', "3"), KeyFocus::Other, true, true, {"jingle3"}},
      {"pad digit", none, Press(99, "3"), KeyFocus::Other, false, true, {"jingle3"}},
      {"held digit", none, Held('3', "3"), KeyFocus::Other, false, true, {}},
      {"digit in a text box", none, Press('3', "3"), KeyFocus::TextEntry, false, false, {}},
      {"digit 0", none, Press('0', "0"), KeyFocus::Other, false, false, {}},
      {"digit as hot key", [](HotKeyTable& t) { t.Assign(kHotKeyStop, '3'); }, Press('3', "3"), KeyFocus::Other, false, true, {"stop"}},
      {"other key", none, Press('Q', "q"), KeyFocus::Other, false, false, {}},
  };
  for (const Case& c : cases) {
    HotKeyTable table;
    c.setup(table);
    Recorder recorder;
    KeyDispatcher dispatcher(table, recorder);
    EXPECT_EQ(dispatcher.KeyPressed(c.key, c.focus, c.locked), c.consumed) << c.what;
    EXPECT_EQ(recorder.done, c.done) << c.what;
  }
}

}  // namespace
