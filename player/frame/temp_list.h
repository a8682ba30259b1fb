#pragma once
// UM_LOAD_TEMP_LIST in the player: the temporary playlist another program of the suite wrote.
// wParam 1: "Temp/DBTemp.m3u" from the database, appended to the active playlist; wParam 0:
// "Temp/Stack.m3u" from the generator, which replaces the active playlist. The file is read
// first: the list is emptied only once the new file has been read, so an unreadable file never
// leaves the station with an empty playlist. Other wParam values load nothing. UI thread.
#include <QString>
#include <cstdint>

class PlaylistModel;

// The file a wParam names below `programFolder`; empty for other values.
QString TempListPath(int64_t which, const QString& programFolder);

// Returns the number of rows added, or -1 when nothing was loaded (unknown wParam, or the file
// could not be read: the list is then unchanged). The rows are ordinary rows (image index 0);
// the caller renumbers the list.
int LoadTempList(PlaylistModel& activeList, int64_t which, const QString& programFolder);
