#include "cli/command.h"

void RegisterCatalogueCommands(CliCommands& commands) { (void)commands; }
