/*
 * Puts the player in the notification area and turns clicks there into the callbacks its owner
 * handed over. The constructor builds the menu first and then, only when a tray is available, the
 * icon that shows it. Menu and icon share the same callbacks, and each one is tested before the
 * call, so an owner may leave some unset. The tip text is kept apart from the icon and so can be
 * read back without one.
 */
#include "player/frame/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

// The program's 16 x 16 icon: a round dark badge with a light "V".
QIcon ProgramIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x20, 0x2a, 0x38));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(0, 0, 16, 16);
  painter.setPen(QPen(QColor(0x7f, 0xd4, 0xff), 2));
  painter.drawLine(4, 4, 8, 12);
  painter.drawLine(8, 12, 12, 4);
  // Painting has to be finished before the pixmap is copied into the icon.
  painter.end();
  return QIcon(picture);
}

}  // namespace

// The pair "\r\n" is replaced first so that it gives one space: "A\r\nB" becomes "A B", where
// replacing single characters first would leave two. The cut comes last.
QString PlayerTrayIcon::TipText(const QString& titleOnAir) {
  QString tip = titleOnAir;
  tip.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  return tip.left(kMaxTipChars);
}

PlayerTrayIcon::PlayerTrayIcon(Actions actions, bool available, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("TrayMenu"));
  QAction* player = menu_->addAction(QStringLiteral("Плеер"));
  player->setObjectName(QStringLiteral("TrayPlayer"));
  QFont bold = player->font();
  bold.setBold(true);
  player->setFont(bold);  // the default item
  connect(player, &QAction::triggered, this, [this] {
    if (actions_.restore) actions_.restore();
  });
  QAction* base = menu_->addAction(QStringLiteral("База"));
  base->setObjectName(QStringLiteral("TrayBase"));
  connect(base, &QAction::triggered, this, [this] {
    if (actions_.startDatabase) actions_.startDatabase();
  });
  menu_->addSeparator();
  QAction* exit = menu_->addAction(QStringLiteral("Выход"));
  exit->setObjectName(QStringLiteral("TrayExit"));
  connect(exit, &QAction::triggered, this, [this] {
    if (actions_.exit) actions_.exit();
  });
  // Without a tray icon_ stays null, which Shown() reports, while the menu and its actions exist
  // all the same.
  if (!available) return;
  icon_ = new QSystemTrayIcon(ProgramIcon(), this);
  // The icon does not take ownership of the menu; menu_ keeps it.
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && actions_.restore)
      actions_.restore();
  });
  icon_->show();
}

// The icon is a child object and is deleted only in the QObject base destructor, after menu_ has
// gone, so it is taken off the tray here first.
PlayerTrayIcon::~PlayerTrayIcon() {
  if (icon_) icon_->hide();
}

void PlayerTrayIcon::SetTip(const QString& titleOnAir) {
  tip_ = TipText(titleOnAir);
  if (icon_) icon_->setToolTip(tip_);
}
