/*
 * Turns the message's number into a playlist path and inserts that file's rows at the end of the
 * active list, clearing it first for the generator's list.
 */
#include "player/frame/temp_list.h"

#include "common/ipc/protocol.h"
#include "player/playback/playlist_files.h"
#include "player/playback/playlist_model.h"

// `programFolder` must end with a slash, since the relative path is appended directly.
QString TempListPath(int64_t which, const QString& programFolder) {
  if (which == kTempListDatabase) return programFolder + QStringLiteral("Temp/DBTemp.m3u");
  if (which == kTempListStack) return programFolder + QStringLiteral("Temp/Stack.m3u");
  return QString();
}

int LoadTempList(PlaylistModel& activeList, int64_t which, const QString& programFolder) {
  const QString path = TempListPath(which, programFolder);
  if (path.isEmpty()) return -1;
  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(path, kImagePlain, &opened);
  if (!opened) return -1;
  // A file that opens but holds no rows still clears the list, and 0 is returned.
  if (which == kTempListStack) activeList.Clear();
  activeList.InsertRows(activeList.Count(), rows);
  return static_cast<int>(rows.size());
}
