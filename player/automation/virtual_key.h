#pragma once
// Qt key events as Windows virtual-key codes, the codes the hot-key table keeps.
// - Letters and digits by their key (Shift+P is P); numeric-pad keys through the keypad
//   modifier (96..111); shifted symbols back to their unshifted key, as on the US layout
//   (Shift+, is "<", code 188; Shift+1 is "!", code 49).
// - A key the current layout turns into a letter outside Latin (a Cyrillic layout) is taken by
//   its position on the US layout, from its native scan code, as Windows' virtual keys behave
//   under such a layout: the key that types "З" on a Russian layout is P (80). The scan code is
//   the XKB key code (evdev code + 8) that the xcb and Wayland platforms report.
// Any thread.
#include <QString>
#include <Qt>

class QKeyEvent;

// Named codes used by the key handling.
enum VirtualKey : int {
  kVkBack = 8,
  kVkTab = 9,
  kVkReturn = 13,
  kVkShift = 16,
  kVkControl = 17,
  kVkMenu = 18,  // Alt
  kVkEscape = 27,
  kVkSpace = 32,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
};

// 0 when the key has no virtual-key code.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
int VirtualKeyFromEvent(const QKeyEvent& event);
// The US-layout key at an XKB key code (the printable block and Space, Esc, Tab, Enter,
// Backspace), 0 for any other code.
int VirtualKeyFromScanCode(quint32 nativeScanCode);
