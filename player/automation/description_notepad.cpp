#include "player/automation/description_notepad.h"

#include <QFileInfo>

#include "player/automation/description_store.h"
#include "player/playback/player_error.h"

NotepadHost::~NotepadHost() = default;

void DescriptionNotepad::SetDontReadAutomatically(bool on) {
  if (on && !dontRead_) {
    // From now on the memo is a free notepad: the description shown is saved and let go, so
    // that nothing typed later is written to it.
    if (SavePending()) current_.clear();
  }
  dontRead_ = on;
}

bool DescriptionNotepad::SavePending() {
  if (current_.isEmpty() || !host_.MemoModified()) return true;
  const QString text = host_.MemoText();
  QString error;
  const bool erased = text.isEmpty();
  const bool ok = erased ? DeleteDescription(current_, &error) : WriteDescription(current_, text, &error);
  if (!ok) {
    ShowPlayerError(-1, current_,
                    (erased ? QStringLiteral("DeleteFile (") : QStringLiteral("Lines.SaveToFile (")) + error +
                        QLatin1Char(')'));
    return false;
  }
  host_.MarkMemoSaved();
  return true;
}

void DescriptionNotepad::ShowDescription(const QString& descriptionPath) {
  if (dontRead_) return;
  if (!SavePending()) {
    // The text could not be written: keep it, and the window, on the description it belongs to.
    host_.ShowNotepad(true);
    return;
  }
  host_.RefreshVisibleRowMarks();
  if (descriptionPath == current_ && !current_.isEmpty()) return;  // already shown, as saved
  current_ = descriptionPath;
  if (!current_.isEmpty() && QFileInfo(current_).isFile()) {
    QString text, error;
    if (ReadDescription(current_, &text, &error)) {
      host_.SetMemoText(text);
      host_.ShowNotepad(true);
      return;
    }
    // Unreadable: shown as none, and nothing is saved over it later.
    ShowPlayerError(-1, current_, QStringLiteral("Lines.LoadFromFile (") + error + QLatin1Char(')'));
    current_.clear();
  }
  // No description yet: what the operator types now becomes the new one when the notepad moves
  // on (nothing for a row without a description path).
  host_.SetMemoText(QString());
  host_.ShowNotepad(false);
}

QPoint NotepadPlacement(const QRect& mainFrame, int notepadWidth, int captionHeight) {
  return QPoint(mainFrame.left() + mainFrame.width() - notepadWidth - 1, mainFrame.top() + captionHeight + 3);
}
