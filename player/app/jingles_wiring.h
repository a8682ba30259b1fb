#pragma once
// TJinglesWiring: the main window's side of the jingles: the "Джинглы" menu (jin1 .. jin9 and
// "Назначить..."), the nine toolbar buttons tbj1 .. tbj9, a JinglePlayerWindow for every player
// the bank opens (jingles and the schedule's files over the air), and the jingle list dialog.
// The logic is JingleBank's; this class connects controls to it. UI thread only.
#include <QObject>
#include <QString>
#include <array>
#include <functional>

#include "player/automation/jingle_bank.h"

class JinglePlayerWindow;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

class TJinglesWiring : public QObject {
  Q_OBJECT
 public:
  // `window`: the main window the jingle windows centre on. `bank` must outlive this object.
  TJinglesWiring(JingleBank& bank, QWidget* window, QObject* parent = nullptr);
  ~TJinglesWiring() override;

  void FillMenu(QMenu* menu);
  // The nine buttons on `toolbar`.
  void FillToolBar(QToolBar* toolbar);
  // The engine's filter of playable files for the list dialog.
  void SetEngineFilter(const QString& filter) { engineFilter_ = filter; }
  // The first jingle button's hint from the language file; the pattern is it + ": %s".
  void SetHintText(const QString& hint);
  // Each new jingle window (the hot keys take its key presses as the main window's).
  void SetWindowOpenedHandler(std::function<void(QWidget*)> handler) { windowOpened_ = std::move(handler); }

  // After loading a profile, the language texts or the jingle list: each button and item is
  // enabled only while its slot is set; hints and captions from the slots.
  void Refresh();
  // PlayJingl (slot 0..9): nothing for an empty slot.
  void PlayJingl(int slot) { bank_.PlayJingl(slot); }
  // "Назначить...": the modal jingle list, then Refresh.
  void ShowJingleList();

  QAction* MenuItem(int slot) const { return items_[static_cast<size_t>(slot - 1)]; }
  QToolButton* Button(int slot) const { return buttons_[static_cast<size_t>(slot - 1)]; }
  JinglePlayerWindow* WindowOf(const JinglePlayer* player) const;
  QList<JinglePlayerWindow*> Windows() const;

 private:
  void Opened(JinglePlayer* player);
  void Closing(JinglePlayer* player);

  JingleBank& bank_;
  QWidget* window_;
  QString engineFilter_;
  QString hintPattern_ = QStringLiteral("Джингл: %s");
  std::array<QAction*, kJingleSlotCount> items_{};
  std::array<QToolButton*, kJingleSlotCount> buttons_{};
  std::function<void(QWidget*)> windowOpened_;
  QList<JinglePlayerWindow*> windows_;
};
