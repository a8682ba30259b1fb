// Arbitrary bytes as a playlist file loaded into a list (the entry rows, their paths and the
// fallback texts) and as a day of the play report read back for the log list.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "player/playback/play_report.h"
#include "player/playback/playlist_files.h"
#include "player/playback/playlist_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const QString list = dir.filePath(QStringLiteral("fuzz.m3u"));
  static bool prepared = QDir().mkpath(dir.filePath(QStringLiteral("Report")));
  (void)prepared;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(bytes);
  }
  PlaylistModel model(PlaylistModel::Kind::Main);
  const int added = LoadPlaylistIntoList(model, list, 0, 0);
  if (added < 0 || added != model.Count()) __builtin_trap();
  for (const TVirtualItem& row : model.Rows())
    if (row.Duration().isEmpty() || row.DisplayName().contains(QLatin1Char('\n'))) __builtin_trap();
  // Saved and loaded again, the list keeps its length.
  if (SavePlaylist(model, list) && LoadPlaylistIntoList(model, list, -1, 0) != added) __builtin_trap();

  PlayReport report(dir.path() + QStringLiteral("/"));
  const QDateTime now = QDateTime::currentDateTime();
  report.SetClock([now] { return now; });
  QFile day(report.FileFor(now.date()));
  if (day.open(QIODevice::WriteOnly)) day.write(bytes);
  day.close();
  for (const QString& line : report.TodayLines())
    if (line.contains(QLatin1Char('\n'))) __builtin_trap();
  return 0;
}
