#pragma once
// The event editor's values and its rules, without the dialog: what a new event starts with,
// which controls are enabled, the warnings, and the event that OK stores. UI thread only.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>

#include "player/automation/schedule_event.h"

struct ScheduleEditorState {
  QDate date;
  QTime time;
  // A new event is for one date and time: the operator fixes a date first and switches to daily
  // repetition on purpose (the original editor left this open).
  bool useDate = true;
  bool immediate = true;
  bool aboveAir = false;
  QString target;
  int level = 100;
  std::array<bool, 7> days{};  // Sunday .. Saturday

  // A new event: today's date and the current time, no day checked.
  static ScheduleEditorState ForNew(const QDateTime& now);
  // An event as stored (a fired one is shown from the absolute value of its time).
  static ScheduleEditorState FromEvent(const ScheduleEvent& event);
  // What OK stores: when = whole days of the date + time-of-day fraction of the time (armed);
  // the target cut to 255 characters.
  ScheduleEvent ToEvent() const;

  // While the use-date box is checked the day boxes and their "all" box are disabled.
  bool DaysEnabled() const { return !useDate; }
  // The immediate box is disabled while the above-air box is checked.
  bool ImmediateEnabled() const { return !aboveAir; }
  // The level slider and its labels are enabled while the above-air box is checked.
  bool LevelEnabled() const { return aboveAir; }
  // "all" sets or clears the seven days.
  void SetAllDays(bool on) { days.fill(on); }
  bool AllDays() const;

  // A daily event without a checked day is stored as it is (the operator may fill in the days
  // later), but the editor says that it will never run.
  bool NoDayWarning() const;
  // An above-the-air event cannot play a playlist: "Cannot run playlists in that mode." (the
  // event is stored all the same).
  bool PlaylistAboveAirWarning() const;
};

// The text beside the day boxes while NoDayWarning holds.
extern const QString kNoDayWarningText;
