#pragma once
// TNotesFrm: the notepad, a small sizable tool window that stays on top of the main window. A
// memo fills it; its pop-up menu has "Шрифт...", "Не читать описания автоматически", cut, copy
// and paste; Esc hides it. The track descriptions it shows are DescriptionNotepad's business;
// the window is its memo and its visibility. UI thread.
#include <QWidget>
#include <functional>

#include "player/automation/description_notepad.h"

class QAction;
class QPlainTextEdit;

class TVxPosSave;

class TNotesFrm : public QWidget, public NotepadHost {
  Q_OBJECT
 public:
  // `mainWindow` is the window it is placed in and stays over.
  explicit TNotesFrm(QWidget* mainWindow);

  DescriptionNotepad& Notepad() { return notepad_; }
  QPlainTextEdit* Memo() const { return memo_; }
  QAction* DontReadAction() const { return dontReadAction_; }
  // Row marks of the visible rows, when the main window marks rows.
  void SetRowMarksRefresh(std::function<void()> refresh) { refreshMarks_ = std::move(refresh); }

  // "Блокнот... (T)" and its hot key: shows (placed, and with the keyboard) or hides.
  void Toggle();
  // Shows without taking the keyboard from the main window, placed in its top-right corner.
  void ShowPlaced(bool activate);
  // The memo's font and text colour (profile "NotesFont").
  void SetMemoFont(const QFont& font, const QColor& colour);
  QFont MemoFont() const;
  QColor MemoColour() const;
  // "Шрифт...": the font dialog for the memo.
  void ChooseFont();

  // --- NotepadHost ----------------------------------------------------------------------------
  QString MemoText() const override;
  bool MemoModified() const override;
  void SetMemoText(const QString& text) override;
  void MarkMemoSaved() override;
  void ShowNotepad(bool shown) override;
  void RefreshVisibleRowMarks() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

  TVxPosSave* PositionSaver() const { return posSave_; }

 private:
  void ShowMenu(const QPoint& pos);

  QWidget* mainWindow_;
  DescriptionNotepad notepad_{*this};
  QPlainTextEdit* memo_ = nullptr;
  QAction* fontAction_ = nullptr;
  QAction* dontReadAction_ = nullptr;
  QAction* cutAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* pasteAction_ = nullptr;
  TVxPosSave* posSave_ = nullptr;
  std::function<void()> refreshMarks_;
};
