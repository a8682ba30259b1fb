#include "player/automation/key_dispatcher.h"

#include "player/automation/virtual_key.h"

HotKeyActions::~HotKeyActions() = default;

bool KeyDispatcher::KeyPressed(const KeyStroke& key, KeyFocus focus, bool locked) {
  if (key.control && key.virtualKey == 'D') {
    if (!key.autoRepeat) actions_.ToggleDebugWindow();
    return true;
  }
  // Esc is a character of the window whatever has the focus; the focused control sees it too.
  if (key.virtualKey == kVkEscape && !key.autoRepeat) actions_.CancelProgress();
  if (focus == KeyFocus::TextEntry) return false;

  if (HotKeys(key, locked)) return true;

  if (key.virtualKey == kVkLeft || key.virtualKey == kVkRight) {
    if (focus == KeyFocus::Slider) return false;
    if (!locked) {
      if (key.virtualKey == kVkLeft)
        actions_.SeekBack();
      else
        actions_.SeekForward();
    }
    return true;
  }

  if (key.text.size() == 1 && key.text.at(0) >= QLatin1Char('1') && key.text.at(0) <= QLatin1Char('9')) {
    if (!key.autoRepeat) actions_.FireJingle(key.text.at(0).unicode() - '0');
    return true;
  }
  return false;
}

bool KeyDispatcher::HotKeys(const KeyStroke& key, bool locked) {
  const int vk = key.virtualKey;
  if (vk == 0) return false;
  // A key of an enabled slot is consumed even when the lock or auto-repeat keeps it from
  // acting, so that it never reaches the focused control instead.
  bool matched = false;
  auto run = [&](void (HotKeyActions::*action)(), bool blocked) {
    if (!blocked) (actions_.*action)();
    matched = true;
  };
  // Only the volume keys act on auto-repeat.
  const bool repeat = key.autoRepeat;
  const bool transportBlocked = locked || repeat;

  if (table_.Matches(kHotKeyVolumeDown, vk))
    run(&HotKeyActions::VolumeDown, false);
  else if (table_.Matches(kHotKeyVolumeUp, vk))
    run(&HotKeyActions::VolumeUp, false);
  else if (table_.Matches(kHotKeyPlay, vk) || table_.Matches(kHotKeyPlay2, vk))
    run(&HotKeyActions::Play, transportBlocked);
  else if (table_.Matches(kHotKeyStop, vk))
    run(&HotKeyActions::Stop, transportBlocked);
  else if (table_.Matches(kHotKeyNext, vk))
    run(&HotKeyActions::NextTrack, transportBlocked);

  if (table_.Matches(kHotKeyBreak, vk))
    run(&HotKeyActions::ToggleBreak, transportBlocked);
  else if (table_.Matches(kHotKeyRepeat, vk))
    run(&HotKeyActions::ToggleRepeatTrack, transportBlocked);
  else if (table_.Matches(kHotKeyPause, vk))
    run(&HotKeyActions::Pause, transportBlocked);

  if (table_.Matches(kHotKeyNotepad, vk))
    run(&HotKeyActions::ToggleNotepad, repeat);
  else if (table_.Matches(kHotKeyMute, vk))
    run(&HotKeyActions::ToggleMute, repeat);
  return matched;
}
