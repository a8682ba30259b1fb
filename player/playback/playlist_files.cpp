#include "player/playback/playlist_files.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "common/util/atomic_file.h"
#include "common/util/utilities.h"
#include "player/playback/playlist_model.h"
#include "player/playback/row_factory.h"

namespace {

// Fewer files than this are read on the calling thread: starting threads would cost more.
constexpr int kParallelFrom = 8;
// Readers at most. Each file is mapped and probed, and the mapping calls of many threads queue
// on the process's address-space lock: measured on 10 000 MP3 files, four threads read 2 to 2.5
// times as fast as one, eight and more no faster than four.
constexpr unsigned kMaxReaders = 4;

uint32_t SecondsToMs(qint64 seconds) {
  return static_cast<uint32_t>(std::clamp<qint64>(seconds, 0, 4000000) * 1000);
}

}  // namespace

bool IsRegularFile(const QString& path) {
  if (path.isEmpty()) return false;
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPlaylistPath(const QString& path) { return path.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive); }

TrackFileInfo ReadTrackInfoQuietly(const QString& path) {
  // A playlist has neither tag nor length; the demuxer is not even asked (it would take an .m3u
  // for a stream playlist and open the files it lists).
  if (IsPlaylistPath(path) || !IsRegularFile(path)) return {};
  // ReadTrackFileInfo passes an error slot to the tag reader, so nothing is reported from here.
  return ReadTrackFileInfo(path);
}

QList<TrackFileInfo> ReadTrackInfos(const QStringList& paths) {
  const int n = static_cast<int>(paths.size());
  std::vector<TrackFileInfo> infos(static_cast<size_t>(n));
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = n < kParallelFrom ? 1u : std::min({cores, kMaxReaders, static_cast<unsigned>(n)});
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) infos[static_cast<size_t>(i)] = ReadTrackInfoQuietly(paths.at(i));
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return QList<TrackFileInfo>(std::make_move_iterator(infos.begin()), std::make_move_iterator(infos.end()));
}

TVirtualItem PlaylistEntryRow(const M3uEntry& entry, const TrackFileInfo& info, int32_t image) {
  const bool readable = IsRegularFile(entry.path);
  if (readable && IsPlaylistPath(entry.path)) {
    TVirtualItem row = MakePlaylistRow(entry.path);
    row.imageIndex = image;
    return row;
  }
  // Decided for loaded rows: the display name and duration come from the file's tag and length,
  // as for an added file; the "#EXTINF:" text and seconds stand in when the file cannot be read.
  TVirtualItem row;
  const QString text = entry.text.trimmed();
  row.text[kTextName] = readable ? RowDisplayName(info.artist, info.title, entry.path)
                                 : (entry.hasExtinf && !text.isEmpty() ? text : FileTitle(entry.path));
  row.text[kTextDuration] = info.lengthMs > 0 ? DurationText(info.lengthMs)
                            : entry.seconds > 0 ? FormatMinSec(SecondsToMs(entry.seconds))
                                                : QStringLiteral("??:??");
  row.text[kTextPath] = entry.path;
  row.imageIndex = image;
  return row;
}

QList<TVirtualItem> ReadPlaylistRows(const QString& m3uPath, int32_t image, bool* opened) {
  bool ok = IsRegularFile(m3uPath);
  QList<M3uEntry> entries;
  if (ok) entries = ReadM3u(m3uPath, -1, &ok);
  if (opened) *opened = ok;
  if (!ok) return {};
  QStringList paths;
  paths.reserve(entries.size());
  for (const M3uEntry& e : entries) paths << e.path;
  const QList<TrackFileInfo> infos = ReadTrackInfos(paths);
  QList<TVirtualItem> rows;
  rows.reserve(entries.size());
  for (qsizetype i = 0; i < entries.size(); ++i) rows << PlaylistEntryRow(entries.at(i), infos.at(i), image);
  return rows;
}

int LoadPlaylistIntoList(PlaylistModel& list, const QString& m3uPath, int insertAt, int32_t image) {
  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(m3uPath, image, &opened);
  if (!opened) return -1;
  list.InsertRows(insertAt < 0 ? list.Count() : std::min(insertAt, list.Count()), rows);
  return static_cast<int>(rows.size());
}

QList<M3uEntry> ListEntries(const PlaylistModel& list) {
  QList<M3uEntry> entries;
  entries.reserve(list.Count());
  for (const TVirtualItem& row : list.Rows()) {
    M3uEntry e;
    // Decided for saved rows: the row's own duration text in whole seconds (0 when unknown), so
    // that saving never reads the files, and the display name as the text.
    e.seconds = std::max(0, DurationTextSeconds(row.Duration()));
    e.text = row.DisplayName();
    e.path = row.Path();
    e.hasExtinf = true;
    entries << e;
  }
  return entries;
}

bool SavePlaylist(const PlaylistModel& list, const QString& path, QString* error) {
  return WriteFileAtomic(path, M3uToBytes(ListEntries(list)), error);
}

// --- recent playlists -------------------------------------------------------------------------

void RecentPlaylists::Add(const QString& path) {
  if (path.isEmpty()) return;
  paths_.removeAll(path);
  paths_.prepend(path);
  while (paths_.size() > kMax) paths_.removeLast();
}

void RecentPlaylists::SetPaths(const QStringList& paths) {
  paths_.clear();
  for (const QString& p : paths) {
    const QString path = p.trimmed();
    if (path.isEmpty() || paths_.contains(path)) continue;
    paths_ << path;
    if (paths_.size() == kMax) break;
  }
}

QStringList RecentPlaylists::Captions() const {
  QStringList captions;
  for (qsizetype i = 0; i < paths_.size(); ++i) captions << QString::number(i + 1) + QStringLiteral(". ") + paths_.at(i);
  return captions;
}
