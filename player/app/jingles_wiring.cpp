/*
 * Connects the jingle bank's signals to the menu items, the toolbar buttons and the jingle
 * windows. A click goes to the bank as a slot number; when the bank reports an opened player, a
 * window is made for it and kept in a list until the bank reports the closing. Ticks and volume
 * changes are passed to each window in that list. Refresh reads the slots again and must be called
 * after they change.
 */
#include "player/app/jingles_wiring.h"

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include "player/app/jingle_list_dialog.h"
#include "player/app/jingle_player_window.h"

TJinglesWiring::TJinglesWiring(JingleBank& bank, QWidget* window, QObject* parent)
    : QObject(parent), bank_(bank), window_(window) {
  connect(&bank_, &JingleBank::Opened, this, &TJinglesWiring::Opened);
  connect(&bank_, &JingleBank::Closing, this, &TJinglesWiring::Closing);
  connect(&bank_, &JingleBank::Ticked, this, [this] {
    for (JinglePlayerWindow* w : windows_) w->Refresh();
  });
  connect(&bank_, &JingleBank::JingleVolumeChanged, this, [this](int volume) {
    for (JinglePlayerWindow* w : windows_) {
      // The bank has already changed its volume. Without the blocker setValue would emit
      // valueChanged, and the window's own handler would send the same volume back to the player
      // and the bank.
      const QSignalBlocker block(w->VolumeSlider());
      w->VolumeSlider()->setValue(volume);
    }
  });
}

TJinglesWiring::~TJinglesWiring() {
  // Cut off from the bank first, so no signal of it can walk the list while the windows in it are
  // being deleted.
  disconnect(&bank_, nullptr, this, nullptr);
  for (JinglePlayerWindow* w : windows_) delete w;
}

void TJinglesWiring::FillMenu(QMenu* menu) {
  for (int slot = 1; slot <= kJingleSlotCount; ++slot) {
    QAction* item = menu->addAction(QString::number(slot));
    item->setObjectName(QStringLiteral("jin%1").arg(slot));
    connect(item, &QAction::triggered, this, [this, slot] { PlayJingl(slot); });
    // Slots count from 1 and the array from 0: slot 1 is items_[0].
    items_[static_cast<size_t>(slot - 1)] = item;
  }
  menu->addSeparator();
  QAction* assign = menu->addAction(QStringLiteral("Назначить..."));
  assign->setObjectName(QStringLiteral("jinAssign"));
  connect(assign, &QAction::triggered, this, &TJinglesWiring::ShowJingleList);
  Refresh();
}

void TJinglesWiring::FillToolBar(QToolBar* toolbar) {
  for (int slot = 1; slot <= kJingleSlotCount; ++slot) {
    auto* b = new QToolButton(toolbar);
    b->setObjectName(QStringLiteral("tbj%1").arg(slot));
    b->setText(QString::number(slot));
    b->setProperty("tag", slot);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(22);  // nine of them beside the menus at the window's smallest width
    connect(b, &QToolButton::clicked, this, [this, slot] { PlayJingl(slot); });
    toolbar->addWidget(b);
    buttons_[static_cast<size_t>(slot - 1)] = b;
  }
  Refresh();
}

void TJinglesWiring::SetHintText(const QString& hint) {
  // A hint of "Jingle" gives the pattern "Jingle: %s", which Refresh passes to JingleHint with the
  // path of each slot.
  hintPattern_ = hint + QStringLiteral(": %s");
  Refresh();
}

void TJinglesWiring::Refresh() {
  for (int slot = 1; slot <= kJingleSlotCount; ++slot) {
    const QString& path = bank_.Slot(slot);
    // The arrays start out null, so Refresh works when only the menu or only the toolbar has been
    // filled.
    if (QAction* item = items_[static_cast<size_t>(slot - 1)]) {
      item->setEnabled(!path.isEmpty());
      item->setText(JingleMenuCaption(slot, path));
    }
    if (QToolButton* b = buttons_[static_cast<size_t>(slot - 1)]) {
      b->setEnabled(!path.isEmpty());
      b->setToolTip(JingleHint(hintPattern_, path));
    }
  }
}

void TJinglesWiring::ShowJingleList() {
  TJingleListDialog dialog(bank_, engineFilter_, window_);
  dialog.exec();
  Refresh();
}

void TJinglesWiring::Opened(JinglePlayer* player) {
  auto* w = new JinglePlayerWindow(bank_, *player, window_);
  windows_.append(w);
  // Called before show(), so that the handler has the window before it can receive a key press.
  if (windowOpened_) windowOpened_(w);
  w->show();
}

void TJinglesWiring::Closing(JinglePlayer* player) {
  JinglePlayerWindow* w = WindowOf(player);
  if (!w) return;
  // Out of the list at once: the window lives on until the event loop deletes it, and a tick in
  // between must not refresh it from a player that is closing.
  windows_.removeOne(w);
  // It may be the window whose button is being clicked: it goes once the click is done.
  w->hide();
  w->deleteLater();
}

JinglePlayerWindow* TJinglesWiring::WindowOf(const JinglePlayer* player) const {
  for (JinglePlayerWindow* w : windows_)
    if (&w->Player() == player) return w;
  return nullptr;
}

QList<JinglePlayerWindow*> TJinglesWiring::Windows() const { return windows_; }
