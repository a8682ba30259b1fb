/*
 * A floating memo window that serves as the host of its DescriptionNotepad: the notepad reads,
 * fills and shows the memo through the NotepadHost methods, and the window passes the menu's check
 * mark back to it. The document's modified flag is the state they share, telling the operator's
 * edits from text the program put in. Toggle and ShowNotepad both show the window through
 * ShowPlaced and differ in whether it takes the keyboard. Hiding keeps the memo and its text.
 */
#include "player/app/notepad_window.h"

#include <QAction>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/vx_pos_save.h"

TNotesFrm::TNotesFrm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("NotesFrm"));
  setWindowTitle(QStringLiteral("Notepad"));
  resize(260, 220);
  // Where the operator left it, kept between runs (the main window's top-right corner until then).
  posSave_ = new TVxPosSave(this, QStringLiteral("Software\\Valmora"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // notepad_ is a member built before this body runs, while memo_ is still null. Host methods such
  // as MemoText use memo_ unchecked, so they may be called from here on, not earlier.
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo"));
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(memo_);
  connect(memo_, &QWidget::customContextMenuRequested, this, &TNotesFrm::ShowMenu);

  fontAction_ = new QAction(QStringLiteral("Шрифт..."), this);
  fontAction_->setObjectName(QStringLiteral("Font1"));
  connect(fontAction_, &QAction::triggered, this, &TNotesFrm::ChooseFont);
  dontReadAction_ = new QAction(QStringLiteral("Не читать описания автоматически"), this);
  dontReadAction_->setObjectName(QStringLiteral("DontRead1"));
  dontReadAction_->setCheckable(true);
  // Set before the connection below, so showing the current setting does not write it back to
  // notepad_.
  dontReadAction_->setChecked(notepad_.DontReadAutomatically());
  connect(dontReadAction_, &QAction::toggled, this, [this](bool on) { notepad_.SetDontReadAutomatically(on); });
  cutAction_ = new QAction(QStringLiteral("Вырезать"), this);
  cutAction_->setObjectName(QStringLiteral("Cut1"));
  cutAction_->setShortcut(QKeySequence::Cut);
  connect(cutAction_, &QAction::triggered, memo_, &QPlainTextEdit::cut);
  copyAction_ = new QAction(QStringLiteral("Копировать"), this);
  copyAction_->setObjectName(QStringLiteral("Copy1"));
  copyAction_->setShortcut(QKeySequence::Copy);
  connect(copyAction_, &QAction::triggered, memo_, &QPlainTextEdit::copy);
  pasteAction_ = new QAction(QStringLiteral("Вставить"), this);
  pasteAction_->setObjectName(QStringLiteral("Paste1"));
  pasteAction_->setShortcut(QKeySequence::Paste);
  connect(pasteAction_, &QAction::triggered, memo_, &QPlainTextEdit::paste);
  // The memo handles the three keys itself; the shortcuts are shown in the menu.
  for (QAction* a : {cutAction_, copyAction_, pasteAction_}) a->setShortcutContext(Qt::WidgetShortcut);
}

// The actions belong to the window and outlive this local menu, so their enabled state is brought
// up to date on each opening: cut and copy need a selection, paste needs clipboard content the
// memo accepts.
void TNotesFrm::ShowMenu(const QPoint& pos) {
  QMenu menu(this);
  menu.addAction(fontAction_);
  menu.addAction(dontReadAction_);
  menu.addSeparator();
  const bool selection = memo_->textCursor().hasSelection();
  cutAction_->setEnabled(selection);
  copyAction_->setEnabled(selection);
  pasteAction_->setEnabled(memo_->canPaste());
  menu.addAction(cutAction_);
  menu.addAction(copyAction_);
  menu.addAction(pasteAction_);
  // The position arrives in the viewport's coordinates, as the memo is a scroll area, so it is
  // mapped from the viewport and not from the memo.
  menu.exec(memo_->viewport()->mapToGlobal(pos));
}

void TNotesFrm::Toggle() {
  if (isVisible())
    hide();
  else
    ShowPlaced(true);
}

// Does nothing when the window is already visible, even with activate set: it is neither moved nor
// given the keyboard. The stored place is looked up on each showing, so the corner placement stops
// once one exists.
void TNotesFrm::ShowPlaced(bool activate) {
  if (isVisible()) return;
  // Until it has a stored place, moved into the main window's top-right corner when shown.
  const bool stored = ReadPosData(posSave_->Key()).has_value();
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  // Before the first show there is no frame yet, so this is the bare width, 260 by default. If the
  // frame then adds 2 pixels a side, the width becomes 264 and the second move below corrects the
  // place.
  const int width = frameGeometry().width();
  if (!stored) move(NotepadPlacement(mainWindow_->frameGeometry(), width, caption));
  // Shown by a track or a row, it leaves the keyboard to the main window and its hot keys.
  setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  show();
  // The frame is known once the window exists: placed again when it changed the width.
  if (!stored && frameGeometry().width() != width)
    move(NotepadPlacement(mainWindow_->frameGeometry(), frameGeometry().width(), caption));
  if (activate) {
    raise();
    activateWindow();
    memo_->setFocus();
  }
}

// The palette is copied and just its text role replaced, so the memo's other colours stay.
void TNotesFrm::SetMemoFont(const QFont& font, const QColor& colour) {
  memo_->setFont(font);
  QPalette palette = memo_->palette();
  palette.setColor(QPalette::Text, colour);
  memo_->setPalette(palette);
}

QFont TNotesFrm::MemoFont() const { return memo_->font(); }

QColor TNotesFrm::MemoColour() const { return memo_->palette().color(QPalette::Text); }

// Changes the font and leaves the colour alone; cancelling the dialog changes nothing.
void TNotesFrm::ChooseFont() {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, memo_->font(), this);
  if (ok) memo_->setFont(font);
}

QString TNotesFrm::MemoText() const { return memo_->toPlainText(); }

bool TNotesFrm::MemoModified() const { return memo_->document()->isModified(); }

// Replaces the whole text and drops the undo history. Clearing the flag means MemoModified reports
// later edits, not this text.
void TNotesFrm::SetMemoText(const QString& text) {
  memo_->setPlainText(text);
  memo_->document()->setModified(false);
}

// Clears the flag without touching the text, the cursor or the undo history.
void TNotesFrm::MarkMemoSaved() { memo_->document()->setModified(false); }

void TNotesFrm::ShowNotepad(bool shown) {
  if (shown)
    ShowPlaced(false);
  else
    hide();
}

// The callback is optional, and calling an empty std::function would throw.
void TNotesFrm::RefreshVisibleRowMarks() {
  if (refreshMarks_) refreshMarks_();
}

// Keys the memo leaves unhandled come up to this window as its parent. Esc is consumed here; the
// others go on to the base class.
void TNotesFrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}
