/*
 * Carries SIGTERM and SIGINT out of signal context: OnSignal writes to a pipe, the notifier wakes
 * the event loop, and Drain emits `ending`. The pipe and the previous handlers are globals, as a
 * signal handler has no object to reach them through. The session manager's request emits `ending`
 * without the pipe.
 */
#include "player/frame/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

void OnSignal(int) {
  // The signal may interrupt code about to check errno, which write can change.
  const int saved = errno;
  const char byte = 1;
  (void)::write(g_pipe[1], &byte, 1);  // async-signal-safe; a full pipe already holds a request
  errno = saved;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent) : QObject(parent) {
  // Non-blocking, so a full pipe cannot stall the handler and Drain's loop ends once the pipe is
  // empty.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
  }
#ifndef QT_NO_SESSIONMANAGER
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
      manager.release();  // no questions to the user: the session may end
      emit ending();
    });
  }
#endif
}

SessionEndWatcher::~SessionEndWatcher() {
  if (g_pipe[0] < 0) return;
  ::sigaction(SIGTERM, &g_previousTerm, nullptr);
  ::sigaction(SIGINT, &g_previousInt, nullptr);
  // The previous handlers are back before the pipe closes, and the notifier goes before its
  // descriptor.
  delete notifier_;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndWatcher::Drain() {
  char bytes[16];
  while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
  emit ending();
}
