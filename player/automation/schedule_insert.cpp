#include "player/automation/schedule_insert.h"

#include <QFileInfo>

#include "player/playback/playlist_files.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

ScheduleInsertResult InsertScheduledRows(PlaybackSequencer& sequencer, const QString& file, bool immediate,
                                         const std::function<void()>& renumber) {
  ScheduleInsertResult result;
  // The rows first: with nothing to insert, nothing else changes.
  QList<TVirtualItem> rows;
  if (file.trimmed().isEmpty()) {
    result.failure = QStringLiteral("no file given");
    return result;
  }
  if (IsPlaylistPath(file)) {
    bool opened = false;
    rows = ReadPlaylistRows(file, kImageBlockWaiting, &opened);
    if (!opened) {
      result.failure = QStringLiteral("cannot read the playlist");
      return result;
    }
    if (rows.isEmpty()) {
      result.failure = QStringLiteral("the playlist is empty");
      return result;
    }
  } else {
    if (!IsRegularFile(file) && QFileInfo(file).fileName().compare(QLatin1String("line.in"), Qt::CaseInsensitive) != 0) {
      result.failure = QStringLiteral("file not found");
      return result;
    }
    rows.append(MakeFileRow(file, kImageBlockWaiting));
  }

  PlaylistModel& main = sequencer.Main();
  const int onAir = main.PlayingIndex();
  for (int i = main.Count() - 1; i >= 0; --i) {
    const int32_t image = main.Row(i).imageIndex;
    if ((image == kImageBlockWaiting || image == kImageBlockPlayed) && i != onAir) main.DeleteRow(i);
  }
  const int playing = main.PlayingIndex();
  const int at = playing >= 0 ? playing + 1 : 0;
  const bool wasEmpty = main.IsEmpty();
  const bool switching = immediate || wasEmpty || sequencer.Current().state != kStatePlay;
  main.InsertRows(at, rows);
  result.inserted = static_cast<int>(rows.size());
  // The row on air may be the last of a block: the new rows extend it.
  sequencer.BlockExtended();
  if (renumber) renumber();

  if (switching) {
    result.switched = true;
    if (main.PlayingIndex() < 0) {
      main.SelectOnly(main.IsEmpty() ? -1 : 0);
      sequencer.Play();
    } else {
      // The next-row mark decides what Next track plays: it goes to the inserted row.
      main.SetNext(at);
      sequencer.NextTrack();
    }
  } else if (playing < 0) {
    // A track plays on without a row (Main was replaced under it): nothing follows it by the
    // order of the list, and a mark on the new list's first row has moved past the inserted
    // rows. The mark on the first inserted row makes them play after the track on air.
    main.SetNext(at);
  }
  return result;
}
