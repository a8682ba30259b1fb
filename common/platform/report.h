#pragma once
// Message boxes raised by code that has no window. Programs install a reporter that shows a
// message box; tests install one that records the messages; the default writes to stderr.
#include <QString>
#include <exception>

enum class MessageKind { Information, Warning, Error, Question };

class MessageReporter {
 public:
  virtual ~MessageReporter() = default;
  virtual void ShowMessage(MessageKind kind, const QString& caption, const QString& text) = 0;
  // Yes/No question; the default reporter answers `defaultAnswer`.
  virtual bool AskYesNo(const QString& caption, const QString& text, bool defaultAnswer) {
    ShowMessage(MessageKind::Question, caption, text);
    return defaultAnswer;
  }
};

// Installs `reporter` (not owned; nullptr restores the default). UI thread.
void SetMessageReporter(MessageReporter* reporter);
MessageReporter& Reporter();

void ReportMessage(MessageKind kind, const QString& caption, const QString& text);

// Running out of memory is reported and the operation that ran out is abandoned, as any failure;
// but a command must not then end as if it had succeeded. Code that catches an exception and goes
// on passes it here; a command (the command-line companion, an offline render) that saw an
// allocation failure ends with an error. Any thread.
void NoteException(const std::exception& e);
void NoteAllocationFailure();
// Allocation failures noted since the process started.
int AllocationFailures();
