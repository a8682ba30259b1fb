/*
 * Turns a flat list of caption and pattern pairs into the filter string that Qt's file dialogs
 * take.
 */
#include "ui/dialog_filter.h"

#include <QStringList>

QString DialogFilter(const QString& pipeList) {
  const QStringList parts = pipeList.split(QLatin1Char('|'));
  QStringList filters;
  // An unpaired last part, such as the empty one after a trailing bar, is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts.at(i).isEmpty()) continue;
    QString patterns = parts.at(i + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}
