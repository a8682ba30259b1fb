#pragma once
// The programs' message reporter: each ReportMessage becomes a modal message box owned by the
// given window (the error, warning or information icon by kind; Yes/No for questions). UI thread.
#include <QPointer>
#include <QWidget>

#include "common/platform/report.h"

class MessageBoxReporter : public MessageReporter {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void ShowMessage(MessageKind kind, const QString& caption, const QString& text) override;
  bool AskYesNo(const QString& caption, const QString& text, bool defaultAnswer) override;

 private:
  QPointer<QWidget> owner_;
};
