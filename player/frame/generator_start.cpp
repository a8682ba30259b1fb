#include "player/frame/generator_start.h"

#include <QPointer>

#include "common/ipc/protocol.h"
#include "common/platform/program_launcher.h"
#include "common/platform/report.h"

GeneratorStarter::GeneratorStarter(ipc::MessageBus& bus, QObject* parent) : QObject(parent), bus_(bus) {
  launcher_ = [](const QString& program, const QStringList& arguments, QString* error) {
    return StartSuiteProgram(program, arguments, error);
  };
  timer_.setInterval(kPollIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &GeneratorStarter::PollTick);
}

void GeneratorStarter::Start(const QString& databaseFile) {
  if (Starting()) return;
  databaseFile_ = databaseFile;
  // The window greeted before, else any generator window of the user: a player that was started
  // again after the generator finds it too, rather than starting a second one.
  candidates_ = {generator_, bus_.FindWindow(kGeneratorWindowClass)};
  PingNext();
}

void GeneratorStarter::PingNext() {
  while (!candidates_.isEmpty() && candidates_.first() == 0) candidates_.removeFirst();
  if (candidates_.isEmpty()) {
    pinging_ = false;
    Launch();
    return;
  }
  const ipc::WindowHandle window = candidates_.takeFirst();
  pinging_ = true;
  const QPointer<GeneratorStarter> self(this);
  bus_.SendMessageAsync(window, UM_PING, 0, 0, -1, [self, window](int64_t answer) {
    if (!self) return;
    if (answer == kGeneratorPingAnswer) {
      // Greeted again: the generator sends its list to this player even if it was started by
      // another one.
      self->pinging_ = false;
      self->candidates_.clear();
      self->Greet(window);
      return;
    }
    self->PingNext();
  });
}

void GeneratorStarter::Launch() {
  QString error;
  if (!launcher_(programName_, {databaseFile_}, &error)) {
    NotStarted();
    return;
  }
  pollsLeft_ = kPollTries;
  timer_.start();
}

void GeneratorStarter::PollTick() {
  if (pollsLeft_ <= 0) return;
  --pollsLeft_;
  const ipc::WindowHandle window = bus_.FindWindow(kGeneratorWindowClass);
  if (window != 0) {
    timer_.stop();
    pollsLeft_ = 0;
    Greet(window);
    return;
  }
  if (pollsLeft_ == 0) {
    timer_.stop();
    NotStarted();
  }
}

void GeneratorStarter::Greet(ipc::WindowHandle window) {
  generator_ = window;
  bus_.SendMessageAsync(window, UM_HELLO, player_, kHelloGenerator, -1, {});
  emit finished(true);
}

void GeneratorStarter::NotStarted() {
  ReportMessage(MessageKind::Error, QStringLiteral("Valmora"), notStartedText_);
  emit finished(false);
}
