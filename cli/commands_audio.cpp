#include "cli/command.h"

void RegisterAudioCommands(CliCommands& commands) { (void)commands; }
