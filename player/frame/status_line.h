#pragma once
// The texts of the main window's status line and caption. Panels: 0 the hint, 1 the audio
// library's CPU load, 2 the memory in use, 3 the priority, 4 the silence detector (a double
// click on it switches the detector). Panels 1, 2 and the clock are refreshed every second;
// panels 3, 4 and the caption at start, after a new playlist, a switch between the playlists or
// a recent playlist, after the settings dialog and the language texts, and when the detector is
// switched. UI thread.
#include <QByteArray>
#include <QString>
#include <QTime>
#include <array>
#include <optional>

// Texts that the language file may replace ("Strings" s5 to s8, the priority names).
struct StatusTexts {
  QString detector = QStringLiteral("Детектор тишины");
  QString priority = QStringLiteral("Приоритет");
  QString on = QStringLiteral("Bкл");   // the first letter is the Latin capital B
  QString off = QStringLiteral("Bыкл");
  std::array<QString, 4> priorityNames{QStringLiteral("Idle"), QStringLiteral("Normal"), QStringLiteral("High"),
                                       QStringLiteral("Realtime")};
};

QString CpuPanelText(double percent);                                  // "%.1f%%"
QString MemoryPanelText(double usedPercent);                           // "%.0f%%"
// 100 - available / total * 100, from the text of /proc/meminfo; none when it lacks the figures.
std::optional<double> MemoryUseFromMeminfo(const QByteArray& meminfo);
std::optional<double> SystemMemoryUse();
QString PriorityPanelText(const StatusTexts& texts, int priority);     // "%s: %s"
QString DetectorPanelText(const StatusTexts& texts, bool on);          // "%s: %s"
QString ClockText(const QTime& time);                                  // "%.2d:%.2d:%.2d"

// The caption of first show: "Valmora (<file version of the executable>)".
QString ProductCaption();
// The product caption, " - " and the file name of the active playlist ("noname" without one).
QString MainWindowCaption(const QString& productCaption, const QString& activePlaylistPath);
