/*
 * Edits a HotKeyTable held by reference, writing each change straight into it. The constructor
 * builds the rows and a hidden panel; a click on a key box reaches eventFilter, which calls
 * StartWaiting to show the panel and give it the focus. Key presses on the panel then go to
 * KeyPressedWhileWaiting, which assigns the key, cancels or leaves the wait open. After a change
 * Refresh redraws the boxes from the table and TableChanged is emitted, so the table stays the one
 * source of what is shown.
 */
#include "player/app/hot_keys_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "player/automation/virtual_key.h"

namespace {

// Rows of the dialog: the slots in the order of the table, slot 9 beside slot 1.
constexpr int kRows[] = {kHotKeyPlay,    kHotKeyStop,       kHotKeyNext,     kHotKeyBreak, kHotKeyRepeat,
                         kHotKeyMute,    kHotKeyNotepad,    kHotKeyPause,    kHotKeyVolumeDown,
                         kHotKeyVolumeUp, kHotKeyLock,      kHotKeyPreListen};

// White boxes are the ones a click can change; the others show a fixed combination in grey and
// keep the normal cursor.
QLabel* MakeBox(QWidget* parent, bool white) {
  auto* box = new QLabel(parent);
  box->setAlignment(Qt::AlignCenter);
  box->setMinimumSize(84, 22);
  box->setFrameShape(QFrame::Panel);
  box->setFrameShadow(QFrame::Sunken);
  box->setStyleSheet(white ? QStringLiteral("QLabel { background: white; color: black; }")
                           : QStringLiteral("QLabel { color: palette(mid); }"));
  if (white) box->setCursor(Qt::PointingHandCursor);
  return box;
}

}  // namespace

THotKeysForm::THotKeysForm(HotKeyTable& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("HotKeysForm"));
  setWindowTitle(QStringLiteral("Hot keys"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  allBox_ = new QCheckBox(QStringLiteral("Все"), this);
  allBox_->setObjectName(QStringLiteral("AllBox"));
  layout->addWidget(allBox_);
  // clicked, unlike toggled, is not emitted by setChecked, so the Refresh below cannot start this
  // handler again.
  connect(allBox_, &QCheckBox::clicked, this, [this](bool on) {
    table_.SetAllEnabled(on);
    Refresh();
    emit TableChanged();
  });

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  int line = 0;
  for (const int slot : kRows) {
    auto* enable = new QCheckBox(HotKeyCaption(slot), this);
    enable->setObjectName(QStringLiteral("Enable%1").arg(slot));
    // Slots count from 1, the arrays from 0. Slot 9 gets no check box: enableBoxes_[8] stays null
    // and readers must test for that.
    enableBoxes_[slot - 1] = enable;
    connect(enable, &QCheckBox::clicked, this, [this, slot](bool on) {
      table_.SetEnabled(slot, on);
      Refresh();
      emit TableChanged();
    });
    grid->addWidget(enable, line, 0);
    const bool fixed = slot == kHotKeyLock || slot == kHotKeyPreListen;
    QLabel* box = MakeBox(this, !fixed);
    box->setObjectName(QStringLiteral("Key%1").arg(slot));
    if (fixed) box->setText(slot == kHotKeyLock ? QStringLiteral("Alt+B") : QStringLiteral("Alt+Click"));
    keyBoxes_[slot - 1] = box;
    grid->addWidget(box, line, 1);
    // kRows leaves out kHotKeyPlay2, so its key box is made here, in the third column of the
    // kHotKeyPlay row.
    if (slot == kHotKeyPlay) {
      QLabel* second = MakeBox(this, true);
      second->setObjectName(QStringLiteral("Key%1").arg(kHotKeyPlay2));
      keyBoxes_[kHotKeyPlay2 - 1] = second;
      grid->addWidget(second, line, 2);
    }
    ++line;
  }
  // Must follow the loop over kRows, which makes the boxes out of slot order; each one up to
  // kHotKeyVolumeUp has to exist by now.
  for (int slot = 1; slot <= kHotKeyVolumeUp; ++slot) keyBoxes_[slot - 1]->installEventFilter(this);
  layout->addLayout(grid);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);

  // The panel covers the dialog while it waits, so that the key goes nowhere else.
  waitPanel_ = new QFrame(this);
  waitPanel_->setObjectName(QStringLiteral("WaitPanel"));
  waitPanel_->setFrameShape(QFrame::StyledPanel);
  waitPanel_->setAutoFillBackground(true);
  waitPanel_->setFocusPolicy(Qt::StrongFocus);
  auto* panelLayout = new QVBoxLayout(waitPanel_);
  auto* waiting = new QLabel(QStringLiteral("Waiting for the new key..."), waitPanel_);
  waiting->setObjectName(QStringLiteral("WaitLabel"));
  auto* cancel = new QLabel(QStringLiteral("ESC to cancel"), waitPanel_);
  cancel->setObjectName(QStringLiteral("CancelLabel"));
  QFont big = waiting->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  waiting->setFont(big);
  for (QLabel* l : {waiting, cancel}) l->setAlignment(Qt::AlignCenter);
  panelLayout->addStretch();
  panelLayout->addWidget(waiting);
  panelLayout->addWidget(cancel);
  panelLayout->addStretch();
  waitPanel_->installEventFilter(this);
  waitPanel_->hide();
  Refresh();
}

// The top box ends up ticked only if each slot that has a check box is enabled: one disabled slot
// turns `all` false for good. Slot 9 has no box and is not counted. The fixed texts of slots 12
// and 13 are left alone.
void THotKeysForm::Refresh() {
  bool all = true;
  for (int slot = 1; slot <= HotKeyTable::kSlots; ++slot) {
    if (slot <= kHotKeyVolumeUp) keyBoxes_[slot - 1]->setText(HotKeyName(table_.Key(slot)));
    if (QCheckBox* box = enableBoxes_[slot - 1]) {
      box->setChecked(table_.Enabled(slot));
      all = all && table_.Enabled(slot);
    }
  }
  allBox_->setChecked(all);
}

void THotKeysForm::StartWaiting(int slot) {
  if (slot < 1 || slot > kHotKeyVolumeUp) return;
  waitingSlot_ = slot;
  // The panel is in no layout, so it takes the dialog's present size at each start; raise puts it
  // above the key boxes.
  waitPanel_->setGeometry(rect());
  waitPanel_->show();
  waitPanel_->raise();
  waitPanel_->setFocus();
}

void THotKeysForm::StopWaiting() {
  // 0 means that no slot is waiting, since slots start at 1.
  waitingSlot_ = 0;
  waitPanel_->hide();
}

void THotKeysForm::KeyPressedWhileWaiting(const QKeyEvent& event) {
  // Esc is tested before Assign, so it can never become a slot's key.
  if (event.key() == Qt::Key_Escape) {
    StopWaiting();
    return;
  }
  // Repeats of a key that is being held down are not taken as the user's choice.
  if (event.isAutoRepeat()) return;
  if (!table_.Assign(waitingSlot_, VirtualKeyFromEvent(event))) return;  // not assignable: ignored
  StopWaiting();
  Refresh();
  emit TableChanged();
}

bool THotKeysForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == waitPanel_) {
    switch (event->type()) {
      // Accepting this event makes Qt deliver the key as an ordinary KeyPress, which the next case
      // handles.
      case QEvent::ShortcutOverride:
        event->accept();  // no mnemonic or default button takes the key
        return true;
      case QEvent::KeyPress:
        KeyPressedWhileWaiting(*static_cast<QKeyEvent*>(event));
        return true;
      case QEvent::KeyRelease:
        return true;
      // Painting, focus changes and the like must still reach the panel.
      default:
        return false;
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    for (int slot = 1; slot <= kHotKeyVolumeUp; ++slot) {
      if (watched == keyBoxes_[slot - 1]) {
        StartWaiting(slot);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
