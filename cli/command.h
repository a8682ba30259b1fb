#pragma once
// The subcommands of `valmora`, the suite's command-line companion. Each area registers its own
// commands from a file of its own (commands_*.cpp); main.cpp parses the common options.
// Results go to stdout; errors go to stderr with a non-zero exit code.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct CliCommand {
  QString name;       // "info", "ini", ...
  QString usage;      // one line for --help, e.g. "info FILE"
  QString summary;    // what it does
  std::function<int(const QStringList& args)> run;  // args after the command name
};

using CliCommands = std::vector<CliCommand>;

// Output helpers: UTF-8 to stdout / stderr.
void CliOut(const QString& line);   // writes line + "\n"
void CliErr(const QString& line);   // writes "valmora: " + line + "\n"
// Standard output carries data (audio after "--out -"): CliOut writes to stderr from now on.
void CliStdoutCarriesData();

// Options of the form "--name VALUE": takes them out of `args`; returns "" (and leaves `found`
// false) when absent.
QString TakeOption(QStringList& args, const QString& name, bool* found = nullptr);
bool TakeFlag(QStringList& args, const QString& name);

// One registration function per area; each adds its commands.
void RegisterUtilCommands(CliCommands& commands);      // m3u-seconds, ini
void RegisterAudioCommands(CliCommands& commands);     // info, analyze, play
void RegisterTagCommands(CliCommands& commands);       // tag
void RegisterCatalogueCommands(CliCommands& commands); // scan, dump, search
void RegisterGeneratorCommands(CliCommands& commands); // generate
void RegisterPlayerCommands(CliCommands& commands);    // render
void RegisterPlayerControlCommands(CliCommands& commands);  // player (the running player)
void RegisterPluginCommands(CliCommands& commands);    // plugin-check
