#pragma once
// A schedule event that puts a file or a playlist into Main after the row on air, as block rows
// (image index 24) that the sequencer plays and then removes as one block. UI thread only.
#include <QString>
#include <functional>

class PlaybackSequencer;

struct ScheduleInsertResult {
  int inserted = 0;   // rows put into Main; 0 when there was nothing to insert
  bool switched = false;
  QString failure;    // why nothing was inserted
};

// The insert steps: the block rows of earlier inserts go (never the row on air); the rows go in
// after the row on air (at 0 when nothing is on air); Main is renumbered (`renumber`); then, when
// the event is immediate, Main was empty or the deck on air is not playing, the first inserted
// row is started (Play when nothing is on air, else Next track, which reaches exactly the
// inserted row even when the operator had marked another row to play next). A target with
// nothing to insert (a missing file, an empty or unreadable playlist, no target at all) leaves
// Main and the track on air alone.
ScheduleInsertResult InsertScheduledRows(PlaybackSequencer& sequencer, const QString& file, bool immediate,
                                         const std::function<void()>& renumber);
