/*
 * Lets a caller report a result code and return success or failure in one step.
 */
#include "player/playback/player_error.h"

#include "common/platform/report.h"

bool ShowPlayerError(int code, const QString& file, const QString& function) {
  if (code == 0) return true;
  // File and function are filled in together, so a "%3" inside a path stays as it is.
  ReportMessage(MessageKind::Error, QStringLiteral("Player: Error"),
                QStringLiteral("Error: %1, \r\nFile: %2\r\nFunc: %3").arg(code).arg(file, function));
  return false;
}
