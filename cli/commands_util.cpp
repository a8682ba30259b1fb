#include "cli/command.h"

void RegisterUtilCommands(CliCommands& commands) { (void)commands; }
