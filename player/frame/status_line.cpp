/*
 * Builds the texts of the status panels, clock and caption. Most functions depend on their
 * arguments alone; SystemMemoryUse reads /proc/meminfo and passes its text to the parser, and
 * ProductCaption reads the version of the running executable.
 */
#include "player/frame/status_line.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/util/utilities.h"

QString CpuPanelText(double percent) { return QString::asprintf("%.1f%%", percent); }

QString MemoryPanelText(double usedPercent) { return QString::asprintf("%.0f%%", usedPercent); }

std::optional<double> MemoryUseFromMeminfo(const QByteArray& meminfo) {
  // Zero available memory is a valid figure, so -1 marks a missing line; a total of 0 is refused
  // because it is the divisor.
  double total = 0, available = -1;
  for (const QByteArray& line : meminfo.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2) continue;
    if (fields[0] == "MemTotal:") total = fields[1].toDouble();
    if (fields[0] == "MemAvailable:") available = fields[1].toDouble();
  }
  if (total <= 0 || available < 0) return std::nullopt;
  // With total 16000 and available 4000 this gives 75; the units cancel out.
  return std::clamp(100.0 - available / total * 100.0, 0.0, 100.0);
}

std::optional<double> SystemMemoryUse() {
  QFile file("/proc/meminfo");
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return MemoryUseFromMeminfo(file.readAll());
}

QString PriorityPanelText(const StatusTexts& texts, int priority) {
  // The clamp keeps the index inside the four names: -1 shows the first, 7 the last.
  return texts.priority + ": " + texts.priorityNames[static_cast<size_t>(std::clamp(priority, 0, 3))];
}

QString DetectorPanelText(const StatusTexts& texts, bool on) { return texts.detector + ": " + (on ? texts.on : texts.off); }

QString ClockText(const QTime& time) {
  return QString::asprintf("%.2d:%.2d:%.2d", time.hour(), time.minute(), time.second());
}

QString ProductCaption() {
  return QString("%1 (%2)").arg("Valmora", FileVersion(QCoreApplication::applicationFilePath()));
}

QString MainWindowCaption(const QString& productCaption, const QString& activePlaylistPath) {
  // Only the last path component is shown: "/lists/own.m3u" gives "own.m3u".
  const QString name = activePlaylistPath.isEmpty() ? QStringLiteral("noname") : QFileInfo(activePlaylistPath).fileName();
  return productCaption + " - " + name;
}
