/*
 * Builds the small window of one player and ties its controls to that player and to the bank.
 * Refresh copies the player's progress into the bar, while a move of the slider goes out to both
 * the player and the bank. Cancel and Esc only ask the bank to close the player. The window does
 * not close itself: it waits for whoever listens to the bank to take it away.
 */
#include "player/app/jingle_player_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "common/util/utilities.h"
#include "player/automation/jingle_bank.h"

JinglePlayerWindow::JinglePlayerWindow(JingleBank& bank, JinglePlayer& player, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      bank_(bank),
      player_(player),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("JinglePlayerWindow"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(player.Caption());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* name = new QLabel(FileTitle(player.File()), this);
  name->setObjectName(QStringLiteral("lbFile"));
  layout->addWidget(name);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("pbJingle"));
  // The range sets the scale of Progress(): a value of 250 fills a quarter of the bar.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(12);
  layout->addWidget(progress_);
  auto* row = new QHBoxLayout;
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName(QStringLiteral("tbVolume"));
  volume_->setRange(0, 100);
  // Set before valueChanged is connected below, so opening a window does not write the volume back
  // to the player and the bank.
  volume_->setValue(bank.JingleVolume());
  volume_->setFocusPolicy(Qt::NoFocus);
  // A schedule window keeps the deck's own volume: no slider.
  volume_->setVisible(player.Kind() == JingleKind::Jingle);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("btCancel"));
  cancel_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(volume_, 1);
  row->addWidget(cancel_);
  layout->addLayout(row);
  setFixedWidth(260);

  connect(volume_, &QSlider::valueChanged, this, [this](int v) {
    // This jingle at once, and every later one (the profile's "JinglVolume").
    player_.SetVolume(v);
    bank_.SetJingleVolume(v);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { bank_.Close(&player_); });

  // The size must be settled before the centring, which uses width() and height(). A window 260
  // wide and 100 high gets its corner 130 left of and 50 above the centre of the main window's
  // frame.
  adjustSize();
  if (mainWindow_) {
    const QRect frame = mainWindow_->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  Refresh();
}

void JinglePlayerWindow::Refresh() { progress_->setValue(player_.Progress()); }

void JinglePlayerWindow::keyPressEvent(QKeyEvent* event) {
  // Other keys (digits, hot keys) are taken as the main window's by the hot keys' filter
  // (TJinglesWiring's window-opened handler hands each window to it).
  if (event->key() == Qt::Key_Escape) {
    bank_.Close(&player_);
    return;
  }
  QWidget::keyPressEvent(event);
}
