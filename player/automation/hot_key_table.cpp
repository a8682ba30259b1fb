/*
 * Keeps one signed number per slot: the magnitude is the virtual key and the sign tells whether
 * the hot key is on, so a key that is switched off is remembered. Slots count from 1 while the
 * array counts from 0. The free functions below decide which keys may be assigned and supply the
 * texts for keys and slots.
 */
#include "player/automation/hot_key_table.h"

#include <climits>

int HotKeyTable::Value(int slot) const { return ValidSlot(slot) ? values_[slot - 1] : 0; }

int HotKeyTable::Key(int slot) const {
  const int v = Value(slot);
  // INT_MIN has no positive counterpart in int, so negating it would overflow; it reads as no key.
  return v == INT_MIN ? 0 : (v < 0 ? -v : v);
}

bool HotKeyTable::Enabled(int slot) const { return Value(slot) > 0; }

void HotKeyTable::SetEnabled(int slot, bool on) {
  if (!ValidSlot(slot)) return;
  int& v = values_[slot - 1];
  if (v == 0 || v == INT_MIN) v = kDefaults[slot - 1];  // a damaged value gets its default key
  // Flips only a sign that disagrees: -32 switched on becomes 32, and 32 stays.
  if ((v > 0) != on) v = -v;
  // The second play slot follows the first, but not the other way round.
  if (slot == kHotKeyPlay) SetEnabled(kHotKeyPlay2, on);
}

void HotKeyTable::SetAllEnabled(bool on) {
  for (int slot = 1; slot <= kSlots; ++slot) SetEnabled(slot, on);
}

bool HotKeyTable::Assign(int slot, int virtualKey) {
  if (slot < 1 || slot > kHotKeyVolumeUp || !IsAssignableKey(virtualKey)) return false;
  int& v = values_[slot - 1];
  // A new key keeps the on/off state: -32 given key 65 becomes -65.
  v = v < 0 ? -virtualKey : virtualKey;
  return true;
}

// A code added here also needs a case in HotKeyName unless it equals its character; 187 would
// otherwise show as "»".
bool IsAssignableKey(int vk) {
  return vk == 13 || vk == 32 || (vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90) || (vk >= 96 && vk <= 107) ||
         (vk >= 109 && vk <= 111) || (vk >= 112 && vk <= 123) || (vk >= 187 && vk <= 192) || vk == 220;
}

QString HotKeyName(int vk) {
  switch (vk) {
    case 13: return QStringLiteral("Enter");
    case 32: return QStringLiteral("Space");
    case 106: return QStringLiteral("NUM *");
    case 107: return QStringLiteral("NUM +");
    case 109: return QStringLiteral("NUM -");
    case 110: return QStringLiteral("NUM .");
    case 111: return QStringLiteral("NUM /");
    case 187: return QStringLiteral("=");
    case 188: return QStringLiteral(",");
    case 189: return QStringLiteral("-");
    case 190: return QStringLiteral(".");
    case 191: return QStringLiteral("/");
    case 192: return QStringLiteral("`");
    case 220: return QStringLiteral("\\");
    default: break;
  }
  // 96 gives "NUM 0" and 112 gives "F1".
  if (vk >= 96 && vk <= 105) return QStringLiteral("NUM ") + QString::number(vk - 96);
  if (vk >= 112 && vk <= 123) return QStringLiteral("F") + QString::number(vk - 111);
  // Digits and capital letters have their character as code: 65 is "A".
  if (vk > 0 && vk < 0x10000) return QString(QChar(static_cast<char16_t>(vk)));
  return QString();
}

QString HotKeyCaption(int slot) {
  switch (slot) {
    case kHotKeyPlay: return QStringLiteral("Запуск");
    case kHotKeyStop: return QStringLiteral("Остановка");
    case kHotKeyNext: return QStringLiteral("Следующий трек");
    case kHotKeyBreak: return QStringLiteral("Остановка после трека");
    case kHotKeyRepeat: return QStringLiteral("Повторить трек");
    case kHotKeyMute: return QStringLiteral("Усиление");
    case kHotKeyNotepad: return QStringLiteral("Блокнот");
    case kHotKeyPause: return QStringLiteral("Пауза");
    case kHotKeyVolumeDown: return QStringLiteral("Уменьшить громкость");
    case kHotKeyVolumeUp: return QStringLiteral("Увеличить громкость");
    case kHotKeyLock: return QStringLiteral("Блокировка");
    case kHotKeyPreListen: return QStringLiteral("Подслушка");
    default: return QString();
  }
}
