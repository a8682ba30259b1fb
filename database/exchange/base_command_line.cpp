/*
 * Turns the argument list into a role, a player handle and a base file, reading by position.
 */
#include "database/exchange/base_command_line.h"

BaseCommandLine ParseBaseCommandLine(const QStringList& arguments) {
  BaseCommandLine line;
  // value() yields an empty string past the end, so missing arguments need no length check.
  const QString first = arguments.value(0);
  if (first == QLatin1String("hidden") || first == QLatin1String("fromplayer")) {
    line.role = first == QLatin1String("hidden") ? BaseCommandLine::Role::Hidden : BaseCommandLine::Role::FromPlayer;
    bool ok = false;
    const uint32_t handle = arguments.value(1).trimmed().toUInt(&ok);
    line.playerWindow = ok ? handle : 0;
    line.baseFile = arguments.value(2);
  } else {
    line.baseFile = first;
  }
  return line;
}
