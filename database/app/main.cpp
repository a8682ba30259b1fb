// Base, the music catalogue program. Started by the operator (optionally with a ".dfs" file),
// visibly by the player ("fromplayer"), or by the player in the hidden search role ("hidden"),
// where no window is shown and the process lives only as long as its player.
#include <sys/prctl.h>

#include <QApplication>
#include <csignal>

#include "common/platform/program_folder.h"
#include "common/platform/shell.h"
#include "common/util/codepage.h"
#include "database/app/base_window.h"
#include "database/exchange/base_command_line.h"
#include "ui/program_look.h"

int main(int argc, char** argv) {
  const BaseCommandLine commandLine = ParseBaseCommandLine([&] {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
  }());
  // The hidden database is the player's child: it ends with the player, even when the player
  // is killed and can neither send UM_CLOSE nor miss a ping.
  if (commandLine.Hidden()) prctl(PR_SET_PDEATHSIG, SIGTERM);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Musical Database"));
  ApplyProgramLook();
  codepage::Initialise(ProgramFolder());
  // The ".dfs" file type opens Base (every start but the hidden one, which the player makes).
  if (!commandLine.Hidden()) RegisterExtension(QStringLiteral("dfs"), QCoreApplication::applicationFilePath());
  TBase_main_window window(commandLine);
  if (!commandLine.Hidden()) window.show();
  return app.exec();
}
