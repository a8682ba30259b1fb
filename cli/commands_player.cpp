#include "cli/command.h"

void RegisterPlayerCommands(CliCommands& commands) { (void)commands; }
