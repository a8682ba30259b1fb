#include "cli/command.h"

void RegisterTagCommands(CliCommands& commands) { (void)commands; }
