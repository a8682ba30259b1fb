// valmora: the suite's command-line companion, for scripts, cron jobs and checks from outside.
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <new>

#include "cli/command.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/util/codepage.h"

static bool g_stdoutCarriesData = false;

void CliStdoutCarriesData() { g_stdoutCarriesData = true; }

void CliOut(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  FILE* out = g_stdoutCarriesData ? stderr : stdout;
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
  std::fflush(out);
}

void CliErr(const QString& line) {
  const QByteArray bytes = "valmora: " + line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

QString TakeOption(QStringList& args, const QString& name, bool* found) {
  if (found) *found = false;
  const int i = static_cast<int>(args.indexOf(name));
  if (i < 0 || i + 1 >= args.size()) return QString();
  const QString value = args.at(i + 1);
  args.remove(i, 2);
  if (found) *found = true;
  return value;
}

bool TakeFlag(QStringList& args, const QString& name) { return args.removeAll(name) > 0; }

// Messages that the shared code raises as message boxes in the programs: error lines here, with
// the command's prefix like every other. Questions take their default answer.
class CliReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString& caption, const QString& text) override {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(": ")).replace(u'\n', u' ').replace(u'\r', u' ');
    CliErr(caption.isEmpty() ? line : caption + ": " + line);
  }
};

static void PrintHelp(const CliCommands& commands) {
  CliOut("usage: valmora [--station DIR] COMMAND [ARGS...]");
  CliOut("");
  CliOut("The command-line companion of the Valmora suite. Results go to stdout; errors to stderr");
  CliOut("with a non-zero exit code. --station names the station folder (default: VALMORA_STATION,");
  CliOut("else the folder of the programs).");
  CliOut("");
  CliOut("commands:");
  for (const CliCommand& c : commands) CliOut("  " + c.usage.leftJustified(44) + " " + c.summary);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  static CliReporter reporter;
  SetMessageReporter(&reporter);
  QStringList args = app.arguments().mid(1);
  CliCommands commands;
  RegisterUtilCommands(commands);
  RegisterAudioCommands(commands);
  RegisterTagCommands(commands);
  RegisterCatalogueCommands(commands);
  RegisterGeneratorCommands(commands);
  RegisterPlayerCommands(commands);
  RegisterPlayerControlCommands(commands);
  RegisterPluginCommands(commands);

  bool stationGiven = false;
  const QString station = TakeOption(args, "--station", &stationGiven);
  if (stationGiven) SetProgramFolder(QDir(station).absolutePath() + "/");
  if (args.isEmpty() || args.first() == "--help" || args.first() == "-h" || args.first() == "help") {
    PrintHelp(commands);
    return args.isEmpty() ? 2 : 0;
  }
  codepage::Initialise(ProgramFolder());
  const QString name = args.takeFirst();
  // An allocation that fails anywhere in a command makes it fail, even where the failure was
  // reported and the work went on.
  std::set_new_handler([] {
    NoteAllocationFailure();
    throw std::bad_alloc();
  });
  for (const CliCommand& c : commands) {
    if (c.name != name) continue;
    int status = 1;
    bool escaped = false;
    try {
      status = c.run(args);
    } catch (const std::bad_alloc&) {
      escaped = true;
    }
    // A command that failed has said why; one that would end well had an allocation fail on the way.
    if (escaped || (status == 0 && AllocationFailures() > 0)) {
      CliErr(QStringLiteral("out of memory"));
      return 1;
    }
    return status;
  }
  CliErr("unknown command \"" + name + "\" (see valmora --help)");
  return 2;
}
