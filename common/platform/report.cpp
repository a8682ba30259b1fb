/*
 * Sends messages and questions to one replaceable reporter and counts allocation failures for the
 * whole process. Callers reach the reporter through Reporter(), which falls back to stderr while
 * none is installed.
 */
#include "common/platform/report.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace {

// Without a window: "caption: text" on stderr, and questions take their default answer.
class StderrReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString& caption, const QString& text) override {
    const QByteArray line = (caption + ": " + text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
};

StderrReporter g_stderrReporter;
std::atomic<MessageReporter*> g_reporter{nullptr};

}  // namespace

void SetMessageReporter(MessageReporter* reporter) { g_reporter.store(reporter); }

// The atomic guards only the pointer, so a reporter has to outlive calls made through this
// reference.
MessageReporter& Reporter() {
  MessageReporter* reporter = g_reporter.load();
  return reporter ? *reporter : g_stderrReporter;
}

void ReportMessage(MessageKind kind, const QString& caption, const QString& text) {
  Reporter().ShowMessage(kind, caption, text);
}

namespace {
std::atomic<int> g_allocationFailures{0};
}  // namespace

void NoteException(const std::exception& e) {
  // The pointer form of dynamic_cast gives null for other exceptions, which therefore go
  // uncounted.
  if (dynamic_cast<const std::bad_alloc*>(&e)) NoteAllocationFailure();
}

void NoteAllocationFailure() { g_allocationFailures.fetch_add(1); }

int AllocationFailures() { return g_allocationFailures.load(); }
