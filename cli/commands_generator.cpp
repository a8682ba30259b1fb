#include "cli/command.h"

void RegisterGeneratorCommands(CliCommands& commands) { (void)commands; }
