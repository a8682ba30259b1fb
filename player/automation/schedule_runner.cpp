#include "player/automation/schedule_runner.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/platform/program_folder.h"
#include "common/util/utilities.h"
#include "player/playback/playlist_files.h"

const QString kScheduleReportMarker = QStringLiteral("[Schedule] ");

namespace {

class SystemClock : public ScheduleClock {
 public:
  SystemClock() { monotonic_.start(); }
  QDateTime WallNow() override { return QDateTime::currentDateTime(); }
  int64_t MonotonicMs() override { return monotonic_.elapsed(); }

 private:
  QElapsedTimer monotonic_;
};

// Two occurrences closer than this (about 9 ms) are the same one.
constexpr double kSameOccurrenceDays = 1e-7;
bool SameOccurrence(double a, double b) { return !std::isnan(a) && !std::isnan(b) && std::fabs(a - b) < kSameOccurrenceDays; }

constexpr double kMsPerDay = 86400000.0;
// Two hours: more than the largest daylight-saving change of any time zone.
constexpr double kMaxCaughtUpJumpMs = 2.0 * 3600 * 1000;

enum class Command { None, Stop, Next, Previous, Profile };

Command CommandOf(const QString& target) {
  if (target.compare(QLatin1String("stop"), Qt::CaseInsensitive) == 0) return Command::Stop;
  if (target.compare(QLatin1String("next"), Qt::CaseInsensitive) == 0) return Command::Next;
  if (target.compare(QLatin1String("prev"), Qt::CaseInsensitive) == 0) return Command::Previous;
  if (target.left(8).compare(QLatin1String("profile "), Qt::CaseInsensitive) == 0) return Command::Profile;
  return Command::None;
}

QString ClockText(double ole) { return LocalFromOleDate(ole).time().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

ScheduleClock& SystemScheduleClock() {
  static SystemClock clock;
  return clock;
}

ScheduleRunner::ScheduleRunner(ScheduleList& list, ScheduleActions& actions, ScheduleClock* clock)
    : list_(list), actions_(actions), clock_(clock ? clock : &SystemScheduleClock()) {}

ScheduleRunner::~ScheduleRunner() = default;

void ScheduleRunner::SetRunning(bool on) {
  if (on == running_) return;
  running_ = on;
  havePrevious_ = false;
  // What waited for its turn when the schedule was switched off is not fired later.
  for (int i = 0; i < list_.Count(); ++i) list_.Edit(i).firing.pendingOccurrence = std::nan("");
  if (timer_) {
    if (on)
      timer_->start();
    else
      timer_->stop();
  }
}

void ScheduleRunner::StartTimer() {
  if (timer_) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(kScheduleTickMs);
  timer_->callOnTimeout([this] { Tick(); });
  if (running_) timer_->start();
}

bool ScheduleRunner::BecameDue(const ScheduleEvent& e, const Moment& m, double* occurrence, int64_t* lateMs) const {
  const double w = e.useDate ? kDatedWindowDays : kDailyWindowDays;
  double t = e.Time();
  if (!e.useDate) {
    // The latest occurrence whose window has opened: the time of day on the date that puts it
    // at most one window ahead of now (so the window of 23:59:59.5 reaches past midnight).
    const double f = OleFraction(t);
    t = std::floor(m.wall + w - f) + f;
  }
  const bool inWindow = std::fabs(t - m.wall) < w;
  const bool passed = m.havePrevious && t - w > m.previousWall && t - w <= m.wall;
  if (!inWindow && !passed) return false;
  if (!e.useDate && !e.RunsOn(WeekdayIndex(OleDay(t)))) return false;
  *occurrence = t;
  // How long ago its time passed: no more than the wall clock says and no more than the
  // monotonic clock has run since the previous tick (a wall clock that jumped forward does not
  // make the events of the skipped span late).
  *lateMs = inWindow ? 0 : std::max<int64_t>(0, std::min<int64_t>(std::llround((m.wall - t) * kMsPerDay), m.monoDelta));
  return true;
}

void ScheduleRunner::MarkPending(const Moment& m) {
  for (int i = 0; i < list_.Count(); ++i) {
    ScheduleEvent& e = list_.Edit(i);
    if (e.Fired()) continue;
    double occurrence = 0;
    int64_t late = 0;
    if (!BecameDue(e, m, &occurrence, &late)) continue;
    if (SameOccurrence(occurrence, e.firing.lastOccurrence) || SameOccurrence(occurrence, e.firing.pendingOccurrence))
      continue;
    e.firing.pendingOccurrence = occurrence;
    e.firing.dueSinceMs = m.mono - late;
  }
}

void ScheduleRunner::Tick() {
  if (!running_ || inTick_) return;
  // Not while the sequencer walks unplayable rows or a progress operation runs: the tick would
  // enter the sequencer from inside itself. The time that passes meanwhile is caught up after.
  if (actions_.Busy()) return;
  inTick_ = true;
  Moment m;
  m.wall = OleDateFromLocal(clock_->WallNow());
  m.mono = clock_->MonotonicMs();
  m.havePrevious = havePrevious_;
  m.previousWall = previousWall_;
  m.monoDelta = havePrevious_ ? std::max<int64_t>(0, m.mono - previousMono_) : 0;
  // A wall clock that jumped forward by more than any daylight-saving change is being set (a
  // clock corrected after a dead battery, by hand, by the time service): what it skipped is not
  // caught up, or a whole day's events would fire at once.
  if (m.havePrevious && (m.wall - m.previousWall) * kMsPerDay - static_cast<double>(m.monoDelta) > kMaxCaughtUpJumpMs)
    m.havePrevious = false;

  MarkPending(m);
  FirePending(m);
  Rearm(m);

  havePrevious_ = true;
  previousWall_ = m.wall;
  previousMono_ = m.mono;
  inTick_ = false;
}

void ScheduleRunner::FirePending(const Moment& m) {
  const uint64_t generation = list_.Generation();
  for (int i = 0; i < list_.Count(); ++i) {
    ScheduleEvent& e = list_.Edit(i);
    if (std::isnan(e.firing.pendingOccurrence)) continue;
    const double occurrence = e.firing.pendingOccurrence;
    const int64_t lateness = m.mono - e.firing.dueSinceMs;
    e.firing.pendingOccurrence = std::nan("");
    if (e.Fired()) continue;
    e.when = -std::fabs(e.when);
    e.firing.lastOccurrence = occurrence;
    list_.NotifyChanged(i);
    if (lateness > kScheduleLatenessLimitMs) {
      const QString line = kScheduleReportMarker + QStringLiteral("missed %1 (%2 s late): %3")
                                                       .arg(ClockText(occurrence))
                                                       .arg(lateness / 1000)
                                                       .arg(e.target);
      actions_.Report(line);
      actions_.Status(line);
      continue;
    }
    const bool insert = !e.aboveAir && CommandOf(e.target) == Command::None;
    const bool goOn = Dispatch(i, m);
    // A list replaced under the pass (a profile loaded) ends the tick; so does an insert.
    if (!goOn || insert || list_.Generation() != generation) return;
  }
}

bool ScheduleRunner::Dispatch(int index, const Moment& m) {
  // Copied: the action may change the list.
  const ScheduleEvent e = list_.At(index);
  const Command command = CommandOf(e.target);
  actions_.Report(kScheduleReportMarker + e.target);
  switch (command) {
    case Command::Stop: actions_.Stop(); return true;
    case Command::Next: actions_.NextTrack(); return true;
    case Command::Previous: actions_.PreviousTrack(); return true;
    case Command::Profile: {
      if (!actions_.LoadProfile(e.target.mid(8))) {
        const QString line = kScheduleReportMarker + QStringLiteral("profile not loaded: ") + e.target.mid(8);
        actions_.Report(line);
        actions_.Status(line);
        return true;
      }
      // The profile brought its own list: what is due in it now counts as fired, so a profile
      // that loads itself does not load itself again at the next tick.
      MarkDueAsFired(m);
      return false;
    }
    case Command::None: break;
  }
  const QString file = StationFilePath(e.target);
  if (e.aboveAir) {
    if (IsPlaylistPath(file)) {
      const QString line = kScheduleReportMarker + QStringLiteral("cannot run playlists over the air: ") + e.target;
      actions_.Report(line);
      actions_.Status(line);
      return true;
    }
    actions_.PlayAboveAir(file, std::clamp(e.level, 0, 100), QStringLiteral("Schedule: ") + FileTitle(file));
    return true;
  }
  actions_.Insert(file, e.immediate);
  return true;
}

void ScheduleRunner::MarkDueAsFired(const Moment& m) {
  for (int i = 0; i < list_.Count(); ++i) {
    ScheduleEvent& e = list_.Edit(i);
    double occurrence = 0;
    int64_t late = 0;
    if (e.Fired() || !BecameDue(e, m, &occurrence, &late)) continue;
    e.when = -std::fabs(e.when);
    e.firing.lastOccurrence = occurrence;
    list_.NotifyChanged(i);
  }
}

void ScheduleRunner::Rearm(const Moment& m) {
  const bool dateChanged = m.havePrevious && std::floor(m.wall) != std::floor(m.previousWall);
  for (int i = 0; i < list_.Count(); ++i) {
    ScheduleEvent& e = list_.Edit(i);
    if (!e.Fired()) continue;
    bool rearm;
    if (e.useDate) {
      rearm = e.Time() - m.wall < -kRearmDays;
    } else if (!std::isnan(e.firing.lastOccurrence)) {
      // Armed again 5.184 s after the occurrence it fired for, and at every change of date; the
      // occurrence itself is never taken twice, so arming early cannot fire it again.
      rearm = dateChanged || m.wall - e.firing.lastOccurrence > kRearmDays;
    } else {
      // Fired in an earlier run (the sign came from the file): armed once its time of day is
      // more than 5.184 s past, counted modulo one day.
      const double sinceTime = OleFraction(m.wall - OleFraction(e.Time()));
      rearm = dateChanged || (sinceTime > kRearmDays && sinceTime < 1.0 - kDailyWindowDays);
    }
    if (rearm) {
      e.when = e.Time();
      list_.NotifyChanged(i);
    }
  }
}
