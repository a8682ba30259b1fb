#include "player/automation/virtual_key.h"

#include <QKeyEvent>

namespace {

// Keys of the numeric pad while Num Lock is on (Qt marks them with the keypad modifier).
int KeypadKey(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 110;  // the decimal key types "," on some layouts
    case Qt::Key_Slash: return 111;
    case Qt::Key_Enter: return kVkReturn;
    default: return 0;  // Num Lock off: Home, End, arrows ... come as themselves below
  }
}

int MainBlockKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // 65..90, the same numbers
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // 48..57
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kVkTab;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Alt: return kVkMenu;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    // Shifted digits of the US layout.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    // Punctuation and its shifted form.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: return 0;
  }
}

}  // namespace

int VirtualKeyFromScanCode(quint32 code) {
  // XKB key codes of the US layout's printable block (evdev codes + 8).
  static constexpr char kRow1[] = "1234567890";  // 10..19
  static constexpr char kRow2[] = "QWERTYUIOP";  // 24..33
  static constexpr char kRow3[] = "ASDFGHJKL";   // 38..46
  static constexpr char kRow4[] = "ZXCVBNM";     // 52..58
  if (code >= 10 && code <= 19) return kRow1[code - 10];
  if (code >= 24 && code <= 33) return kRow2[code - 24];
  if (code >= 38 && code <= 46) return kRow3[code - 38];
  if (code >= 52 && code <= 58) return kRow4[code - 52];
  switch (code) {
    case 9: return kVkEscape;
    case 20: return 189;  // -
    case 21: return 187;  // =
    case 22: return kVkBack;
    case 23: return kVkTab;
    case 34: return 219;  // [
    case 35: return 221;  // ]
    case 36: return kVkReturn;
    case 47: return 186;  // ;
    case 48: return 222;  // '
    case 49: return 192;  // `
    case 51: return 220;  // backslash
    case 59: return 188;  // ,
    case 60: return 190;  // .
    case 61: return 191;  // /
    case 65: return kVkSpace;
    case 94: return 226;  // the extra key of ISO keyboards
    default: return 0;
  }
}

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  if (modifiers & Qt::KeypadModifier) {
    if (const int vk = KeypadKey(qtKey)) return vk;
  }
  if (const int vk = MainBlockKey(qtKey)) return vk;
  // A letter of another script (or a Latin letter with a mark) has no code of its own: its
  // place on the keyboard decides.
  return VirtualKeyFromScanCode(nativeScanCode);
}

int VirtualKeyFromEvent(const QKeyEvent& event) {
  return VirtualKeyFromQt(event.key(), event.modifiers(), event.nativeScanCode());
}
