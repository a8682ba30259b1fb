#include "player/frame/generator_start.h"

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

// The window greeted before, else any generator window of the user: a player that was started
// again after the generator finds it too, rather than starting a second one.
bool GeneratorStarter::PingRunning() {
  for (const ipc::WindowHandle window : {generator_, bus_.FindWindow(kGeneratorWindowClass)}) {
    if (window != 0 && bus_.SendMessage(window, UM_PING) == kGeneratorPingAnswer) {
      // Greeted again: the generator sends its list to this player even if it was started by
      // another one.
      Greet(window);
      return true;
    }
  }
  return false;
}

void GeneratorStarter::Start(const QString& databaseFile) {
  if (Starting()) return;
  if (PingRunning()) return;
  QString error;
  if (!launcher_(programName_, {databaseFile}, &error)) {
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
  bus_.SendMessage(window, UM_HELLO, player_, kHelloGenerator);
  emit finished(true);
}

void GeneratorStarter::NotStarted() {
  ReportMessage(MessageKind::Error, QStringLiteral("Valmora"), notStartedText_);
  emit finished(false);
}
