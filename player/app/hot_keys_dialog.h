#pragma once
// THotKeysForm: the "Hot keys" dialog. Slots 1..11 show their key in a white box (slot 9 beside
// "Запуск"); slots 12 and 13 show their fixed combinations. A check box per slot (all but 9)
// enables it, slot 1's together with slot 9; the box at the top sets them all. Clicking a white
// box shows "Waiting for the new key..." / "ESC to cancel": the next assignable key becomes
// that slot's key, Esc cancels, other keys are ignored. Changes go to the table at once.
// UI thread.
#include <QDialog>
#include <array>

#include "player/automation/hot_key_table.h"

class QCheckBox;
class QFrame;
class QLabel;

class THotKeysForm : public QDialog {
  Q_OBJECT
 public:
  THotKeysForm(HotKeyTable& table, QWidget* parent = nullptr);

  // For tests: the white box of a key slot (1..11), the check box of a slot, the all box, the
  // panel shown while waiting for a key.
  QLabel* KeyBox(int slot) const { return keyBoxes_[slot - 1]; }
  QCheckBox* EnableBox(int slot) const { return enableBoxes_[slot - 1]; }
  QCheckBox* AllBox() const { return allBox_; }
  QFrame* WaitPanel() const { return waitPanel_; }
  int WaitingSlot() const { return waitingSlot_; }

  // Shows the panel and waits for the key of `slot`.
  void StartWaiting(int slot);

 signals:
  void TableChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeyPressedWhileWaiting(const class QKeyEvent& event);
  void StopWaiting();
  void Refresh();

  HotKeyTable& table_;
  std::array<QLabel*, HotKeyTable::kSlots> keyBoxes_{};
  std::array<QCheckBox*, HotKeyTable::kSlots> enableBoxes_{};
  QCheckBox* allBox_ = nullptr;
  QFrame* waitPanel_ = nullptr;
  int waitingSlot_ = 0;
};
