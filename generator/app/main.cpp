// Weaver: the playlist generator. Its one argument is the catalogue file to generate from.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "common/platform/program_folder.h"
#include "common/util/codepage.h"
#include "generator/app/weaver_window.h"
#include "ui/message_box_reporter.h"
#include "ui/program_look.h"

namespace {

// VALMORA_WEAVER_SCRIPT="generate,send": once the player has said hello, generate and send the
// list, as an operator would click (scripted runs: the suite's two-program test, demos).
void RunScript(TWeaverWnd& window, const QString& script) {
  const QStringList steps = script.split(',', Qt::SkipEmptyParts);
  auto* wait = new QTimer(&window);
  wait->setInterval(50);
  QObject::connect(wait, &QTimer::timeout, &window, [&window, wait, steps] {
    if (window.Session().PlayerWindow() == 0 && steps.contains("send")) return;
    wait->stop();
    if (steps.contains("generate")) window.GenerateClick();
  });
  QObject::connect(&window, &TWeaverWnd::generationFinished, &window, [&window, steps](bool ok) {
    std::printf("generated %s\n", ok ? "ok" : "error");
    if (ok && steps.contains("send")) {
      window.SendToPlayerClick();
      std::printf("sent\n");
    }
    std::fflush(stdout);
  });
  wait->start();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Weaver"));
  ApplyProgramLook();
  codepage::Initialise(ProgramFolder());
  MessageBoxReporter reporter;
  SetMessageReporter(&reporter);

  WeaverSession session(ProgramFolder());
  TWeaverWnd::Options options;
  options.databasePath = QCoreApplication::arguments().value(1);
  TWeaverWnd window(session, options);
  reporter.SetOwner(&window);
  window.show();
  const QString script = qEnvironmentVariable("VALMORA_WEAVER_SCRIPT");
  if (!script.isEmpty()) RunScript(window, script);
  const int code = QApplication::exec();
  SetMessageReporter(nullptr);
  return code;
}
