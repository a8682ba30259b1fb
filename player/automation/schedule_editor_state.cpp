/*
 * Turns a schedule event into the values the editor shows, and back into the event to store. A
 * state starts from ForNew or FromEvent, is changed by the controls, and ends in ToEvent. The
 * warning methods only look at the current values and block nothing.
 */
#include "player/automation/schedule_editor_state.h"

#include "common/util/utilities.h"

const QString kNoDayWarningText = QStringLiteral("No day of the week is checked: this event will never run.");

ScheduleEditorState ScheduleEditorState::ForNew(const QDateTime& now) {
  ScheduleEditorState s;
  s.date = now.date();
  // The pickers show whole seconds.
  s.time = QTime(now.time().hour(), now.time().minute(), now.time().second());
  return s;
}

ScheduleEditorState ScheduleEditorState::FromEvent(const ScheduleEvent& e) {
  ScheduleEditorState s;
  const QDateTime at = LocalFromOleDate(e.Time());
  s.date = at.date();
  s.time = at.time();
  s.useDate = e.useDate;
  s.immediate = e.immediate;
  s.aboveAir = e.aboveAir;
  s.target = e.target;
  s.level = e.level;
  // Any stored character other than '1' shows as an unchecked day.
  for (size_t i = 0; i < 7; ++i) s.days[i] = e.days[i] == '1';
  return s;
}

ScheduleEvent ScheduleEditorState::ToEvent() const {
  ScheduleEvent e;
  // 18:00 is 64800000 ms, so the fraction is 0.75.
  e.when = OleDayNumber(date) + time.msecsSinceStartOfDay() / 86400000.0;
  e.useDate = useDate;
  e.immediate = immediate;
  e.aboveAir = aboveAir;
  // Counts characters; ToRecord cuts again by encoded bytes.
  e.target = target.left(ScheduleEvent::kTargetBytes);
  e.level = std::clamp(level, 0, 100);
  for (size_t i = 0; i < 7; ++i) e.days[i] = days[i] ? '1' : '0';
  return e;
}

bool ScheduleEditorState::AllDays() const {
  for (bool d : days)
    if (!d) return false;
  return true;
}

bool ScheduleEditorState::NoDayWarning() const {
  if (useDate) return false;
  for (bool d : days)
    if (d) return false;
  return true;
}

bool ScheduleEditorState::PlaylistAboveAirWarning() const {
  return aboveAir && FileExtension(target).toLower() == QLatin1String(".m3u");
}
