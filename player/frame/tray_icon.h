#pragma once
// The player's tray icon: made when the desktop has a notification area (none offscreen or on a
// desktop without one: the window then minimises to the task bar as usual). Its tip is the title
// on air, at most 62 characters; a left click brings the player back; the right-click menu holds
// "Плеер" (the default item: back to the front), "База" (the database program, visibly), a
// separator and "Выход". The icon comes back by itself when the desktop's panel restarts (Qt
// registers it again). UI thread.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class PlayerTrayIcon : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxTipChars = 62;

  struct Actions {
    std::function<void()> restore;        // left click, "Плеер"
    std::function<void()> startDatabase;  // "База"
    std::function<void()> exit;           // "Выход"
  };
  // `available` false (no notification area) makes no icon.
  PlayerTrayIcon(Actions actions, bool available, QObject* parent = nullptr);
  ~PlayerTrayIcon() override;

  // True when there is an icon in the tray: minimising hides the window there.
  bool Shown() const { return icon_ != nullptr; }
  void SetTip(const QString& titleOnAir);
  const QString& Tip() const { return tip_; }
  QMenu* Menu() const { return menu_.get(); }

  // The first 62 characters of the title, line ends as spaces.
  static QString TipText(const QString& titleOnAir);

 private:
  Actions actions_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  QString tip_;
};
