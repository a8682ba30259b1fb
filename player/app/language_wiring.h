#pragma once
// TLanguageWiring: the main window's side of the language files. It puts the texts of the
// player's language into the main window and the notepad (ApplyPlayerTexts: the control sections,
// the keyed lists and columns, the strings, then the follow-ups), applies a window's own section
// each time one of the player's dialogs opens (settings, schedule editor, jingle list, hot keys,
// effects, monitor, plug-ins, encoder, broadcast) and to those already open and the tray's menu
// when the language changes, and owns "Выбрать язык..." of the view menu and the help menu. The texts are read by
// PlayerLanguage of the frame; without a frame (tests of the window alone) nothing is applied.
// UI thread only.
#include <QObject>
#include <QString>

#include "player/frame/player_language.h"

class PlayerFrame;
class QMenu;
class QWidget;
class TForm1;

class TLanguageWiring : public QObject {
  Q_OBJECT
 public:
  TLanguageWiring(TForm1& window, PlayerFrame* frame);
  ~TLanguageWiring() override;

  // "Выбрать язык..." in the view menu.
  void FillViewMenu(QMenu* view);
  // "Содержание" (F1), "С чего начать", "Сайт в Интернет", "Сообщить об ошибке..."; the last
  // two are hidden when their address is empty.
  void FillHelpMenu(QMenu* help);

  // Every section of the player's language into the main window and the notepad.
  void ApplyPlayerTexts();
  // The language dialog; "OK" stores the choice and applies it.
  void ShowLanguageDialog();
  // The help page `topic` of the language folder in the desktop's browser; false when the page
  // is not there (nothing opens).
  bool OpenHelp(const QString& topic) const;
  // The help page `topic` of the current language, or the Russian one (the built-in texts' own)
  // when the current language has none; "" when neither is there.
  QString HelpPageOrRussian(const QString& topic) const;

  // A program message of the language ("Strings"); the built-in text without a frame.
  QString String(PlayerString which) const;

  // The window whose section is applied when it is shown ("" for none).
  static QString SectionOfWindow(const QString& objectName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const PlayerLanguage* Language() const;
  // A window's own section, and the words of the dialogs that have keyed ones.
  void ApplyWindow(QWidget* window, const QString& section) const;

  TForm1& window_;
  PlayerFrame* frame_;
};
