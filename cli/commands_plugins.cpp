// valmora plugin-check: tries a LADSPA file in this process, for the player, which runs it as a
// child so that a plug-in that crashes or hangs cannot take the air with it.
#include <QTextStream>
#include <cstdio>

#include "cli/command.h"
#include "player/sound/plugin_check.h"

namespace {

int PluginCheck(const QStringList& args) {
  if (args.size() != 1) {
    CliErr("usage: valmora plugin-check FILE");
    return 2;
  }
  QTextStream out(stdout);
  return ladspa_host::RunPluginCheck(args.first(), out);
}

}  // namespace

void RegisterPluginCommands(CliCommands& commands) {
  commands.push_back({"plugin-check", "plugin-check FILE",
                      "load a LADSPA file and run each plug-in on noise, silence and full scale (one line per step)",
                      &PluginCheck});
}
