/*
 * Shows messages and yes/no questions as modal boxes, holding the caller in exec until the user
 * answers.
 */
#include "ui/message_box_reporter.h"

#include <QMessageBox>

void MessageBoxReporter::ShowMessage(MessageKind kind, const QString& caption, const QString& text) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MessageKind::Error) icon = QMessageBox::Critical;
  else if (kind == MessageKind::Warning) icon = QMessageBox::Warning;
  else if (kind == MessageKind::Question) icon = QMessageBox::Question;
  // owner_ turns null when its window is destroyed; the box then opens without a parent.
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner_);
  box.exec();
}

bool MessageBoxReporter::AskYesNo(const QString& caption, const QString& text, bool defaultAnswer) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner_);
  box.setDefaultButton(defaultAnswer ? QMessageBox::Yes : QMessageBox::No);
  // Escape counts as No, even when Yes is the default button.
  return box.exec() == QMessageBox::Yes;
}
