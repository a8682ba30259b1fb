#pragma once
// Playlist files of the player: loading an M3U file into a list, saving a list in the suite's
// M3U dialect, the recent-playlists list of the File menu, and reading the tag and length of many
// files at once (adding folders, loading lists, recalculating times). UI thread, except where a
// function says otherwise.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/util/m3u.h"
#include "player/playback/sequencer_hooks.h"
#include "player/playback/virtual_item.h"

class PlaylistModel;

// True for a regular file (not a folder, device, socket or pipe: opening a pipe to read its tag
// would wait for a writer for ever). Any thread.
bool IsRegularFile(const QString& path);
// True when the path names an .m3u playlist (extension in any case).
bool IsPlaylistPath(const QString& path);

// The tag (artist, title) and length of a file as a row needs them; an empty record for an .m3u
// playlist and for anything but a readable regular file. Nothing is reported. Any thread.
TrackFileInfo ReadTrackInfoQuietly(const QString& path);
// The same for many files, read on several threads at once (the readers keep one instance per
// thread); the result is in the order of `paths`. UI thread.
QList<TrackFileInfo> ReadTrackInfos(const QStringList& paths);

// The row of one playlist entry. A file that can be read gives its display name by the tag rule
// and its duration from its length; the "#EXTINF:" text and seconds stand in for what the file
// cannot give (a missing file, a Windows or network path of another station, a length that
// cannot be read). An entry naming a readable .m3u file becomes a playlist row.
TVirtualItem PlaylistEntryRow(const M3uEntry& entry, const TrackFileInfo& info, int32_t image);

// The rows of an M3U file in file order (relative paths made absolute against its folder).
// `opened` is false, and the result empty, when the file is not a readable regular file.
QList<TVirtualItem> ReadPlaylistRows(const QString& m3uPath, int32_t image, bool* opened = nullptr);

// Loads the rows of `m3uPath` into `list` from `insertAt` on (-1 or the count: at the end), in
// file order, with `image` (0, or 24 for scheduled blocks). Returns the number of rows added, -1
// when the file could not be opened (the list is then unchanged). Nothing is reported.
int LoadPlaylistIntoList(PlaylistModel& list, const QString& m3uPath, int insertAt, int32_t image);

// The entries a list is saved as: per row an "#EXTINF:" line with the row's duration in whole
// seconds (0 when it is unknown) and its display name, then its path.
QList<M3uEntry> ListEntries(const PlaylistModel& list);
// Writes the list atomically in the M3U dialect; false with the system's reason in `error`.
bool SavePlaylist(const PlaylistModel& list, const QString& path, QString* error = nullptr);

// The recent playlists of the File menu: at most nine paths, newest first, no path twice.
class RecentPlaylists {
 public:
  static constexpr int kMax = 9;
  // Puts `path` first (moving it when it is already in the list) and drops the tenth.
  void Add(const QString& path);
  // The paths read from the profile's history file: blank lines and repeats dropped, nine kept.
  void SetPaths(const QStringList& paths);
  const QStringList& Paths() const { return paths_; }
  // Menu captions: the entry number, ". " and the path.
  QStringList Captions() const;

 private:
  QStringList paths_;
};
