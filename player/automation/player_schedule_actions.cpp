/*
 * Carries out what the schedule asks for: transport commands and row inserts go to the sequencer,
 * files over the air to the jingle bank. Profile loading, the extra busy check and the messages go
 * through callbacks that may be left unset.
 */
#include "player/automation/player_schedule_actions.h"

#include "player/automation/jingle_bank.h"
#include "player/automation/schedule_insert.h"
#include "player/playback/sequencer.h"

PlayerScheduleActions::PlayerScheduleActions(PlaybackSequencer& sequencer, JingleBank& jingles)
    : sequencer_(sequencer), jingles_(jingles) {}

// The callback is asked only when the sequencer is not busy.
bool PlayerScheduleActions::Busy() { return sequencer_.Busy() || (busy && busy()); }

void PlayerScheduleActions::Stop() { sequencer_.Stop(); }
void PlayerScheduleActions::NextTrack() { sequencer_.NextTrack(); }
void PlayerScheduleActions::PreviousTrack() { sequencer_.PreviousTrack(); }

// Without a callback the result is false, as for a failed load.
bool PlayerScheduleActions::LoadProfile(const QString& name) { return loadProfile && loadProfile(name); }

void PlayerScheduleActions::PlayAboveAir(const QString& file, int level, const QString& caption) {
  jingles_.PlayAboveAir(file, level, caption);
}

void PlayerScheduleActions::Insert(const QString& file, bool immediate) {
  const ScheduleInsertResult result = InsertScheduledRows(sequencer_, file, immediate, renumber);
  // Only an insert that added no rows is announced here, with its reason, in both the report and
  // the status.
  if (result.inserted == 0) {
    const QString line = kScheduleReportMarker + QStringLiteral("nothing inserted (%1): %2").arg(result.failure, file);
    Report(line);
    Status(line);
  }
}

void PlayerScheduleActions::Report(const QString& text) {
  if (report) report(text);
}

void PlayerScheduleActions::Status(const QString& text) {
  if (status) status(text);
}
