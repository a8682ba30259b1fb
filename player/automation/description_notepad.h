#pragma once
// The notepad's logic: which track description the memo shows, loading it when the operator
// selects a row or a track starts, and saving it when the notepad moves on.
//
// ShowDescription(path), unless "Не читать описания автоматически" is set:
//  1. The description shown so far is written when the memo was changed (deleted when the
//     changed memo is empty). An unchanged memo touches no file, so a description that failed to
//     load is never deleted or overwritten. A failed write is reported and the notepad stays on
//     that description with the text in the memo, so nothing typed is lost.
//  2. The row marks of the visible rows are refreshed.
//  3. The new description is loaded and the window shown, or, without one, the memo is cleared
//     and the window hidden. A description that exists but cannot be read is reported and
//     treated as none.
// Turning "Не читать описания автоматически" on and closing the player save the memo first.
// UI thread.
#include <QPoint>
#include <QRect>
#include <QString>

// The memo and window side of the notepad.
class NotepadHost {
 public:
  virtual ~NotepadHost();
  virtual QString MemoText() const = 0;
  // True when the operator changed the memo since it was loaded or saved.
  virtual bool MemoModified() const = 0;
  // Replaces the text; the memo counts as unchanged afterwards.
  virtual void SetMemoText(const QString& text) = 0;
  virtual void MarkMemoSaved() = 0;
  virtual void ShowNotepad(bool shown) = 0;
  // Row marks of the visible rows of the main playlist (only when "Comment" is on).
  virtual void RefreshVisibleRowMarks() = 0;
};

class DescriptionNotepad {
 public:
  explicit DescriptionNotepad(NotepadHost& host) : host_(host) {}

  // "Не читать описания автоматически" (profile "NotesReadTag", on by default).
  bool DontReadAutomatically() const { return dontRead_; }
  // Turning it on saves the description shown and lets it go (the memo becomes a free
  // notepad); when that save fails the notepad stays on it, so the close still saves it.
  void SetDontReadAutomatically(bool on);

  // The description file now shown, "" for none.
  const QString& CurrentPath() const { return current_; }

  // `descriptionPath` is the DescriptionFileFor of the row, "" when it has none.
  void ShowDescription(const QString& descriptionPath);
  // Writes (or deletes) the description shown when the memo was changed. False when that
  // failed; the failure is reported and the text stays in the memo.
  bool SavePending();

 private:
  NotepadHost& host_;
  QString current_;
  bool dontRead_ = true;
};

// Where the notepad goes each time it is shown: the top-right corner inside the main window's
// frame, below its caption (left = main left + main width - notepad width - 1, top = main top +
// caption height + 3).
QPoint NotepadPlacement(const QRect& mainFrame, int notepadWidth, int captionHeight);
