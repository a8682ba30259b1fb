#pragma once
// The schedule's firing: every 50 ms while the schedule is switched on, the events that are due
// are fired in list order, then fired events are armed again. What an event does is carried out
// through ScheduleActions (the player's transport, profiles, playlist inserts and the windows
// that play files over the air); the time comes from a ScheduleClock, so tests run it in
// simulated time with a wall clock and a monotonic clock of their own.
//
// When an event is due:
// - a dated event within 0.7776 s of its date and time, a daily one within 0.9936 s of its time
//   of day on a chosen weekday (the distance taken modulo one day, so the window passes
//   midnight; the weekday is that of the occurrence's date);
// - or its time passed since the previous tick (the UI thread was held up, the sequencer was
//   busy, the clock jumped forward): it fires at this tick when it is at most 60 s late on the
//   monotonic clock, and is written to the report as missed otherwise; it is never fired later;
// - one occurrence (a date and time of the local wall clock) is fired at most once, so a clock
//   set back or the repeated hour of a daylight-saving night fires nothing twice, and the events
//   of a skipped hour fire at the jump (a jump of more than two hours is a clock being set, and
//   what it skips is not caught up).
// UI thread only.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

#include "player/automation/schedule_list.h"

class QTimer;

// The two clocks the schedule reads. The wall clock is local time (the time-zone database
// decides it); the monotonic clock never jumps and measures lateness.
class ScheduleClock {
 public:
  virtual ~ScheduleClock() = default;
  virtual QDateTime WallNow() = 0;
  virtual int64_t MonotonicMs() = 0;
};
// The system's clocks.
ScheduleClock& SystemScheduleClock();

// What a fired event does. Nothing here may show a message box: a modal box would hold the
// schedule until someone clicks it away; failures go to Report and Status.
class ScheduleActions {
 public:
  virtual ~ScheduleActions() = default;
  // True while the schedule must wait (the sequencer walks unplayable rows, a progress operation
  // runs); the tick is then skipped and its events come at the next one.
  virtual bool Busy() = 0;
  virtual void Stop() = 0;
  virtual void NextTrack() = 0;
  virtual void PreviousTrack() = 0;
  // Loads the profile a "profile NAME" command names: "Profile/" + name, ".prf" added unless the
  // name ends in it in any case. False (nothing loaded) for a name that is refused.
  virtual bool LoadProfile(const QString& name) = 0;
  // Plays `file` over the air in a window of its own with the music at `level`.
  virtual void PlayAboveAir(const QString& file, int level, const QString& caption) = 0;
  // Puts a file or an .m3u playlist after the row on air as block rows.
  virtual void Insert(const QString& file, bool immediate) = 0;
  // One line of the play report (and the log list).
  virtual void Report(const QString& text) = 0;
  // A failure for the status line.
  virtual void Status(const QString& text) = 0;
};

// Windows of the due test, in days (0.7776 s and 0.9936 s), the re-arm distance (5.184 s) and
// the lateness limit.
constexpr double kDatedWindowDays = 9e-6;
constexpr double kDailyWindowDays = 1.15e-5;
constexpr double kRearmDays = 6e-5;
constexpr int64_t kScheduleLatenessLimitMs = 60000;
constexpr int kScheduleTickMs = 50;

// The marker that tells the schedule's report lines from playlist rows.
extern const QString kScheduleReportMarker;  // "[Schedule] "

class ScheduleRunner {
 public:
  ScheduleRunner(ScheduleList& list, ScheduleActions& actions, ScheduleClock* clock = nullptr);
  ~ScheduleRunner();
  ScheduleRunner(const ScheduleRunner&) = delete;
  ScheduleRunner& operator=(const ScheduleRunner&) = delete;

  // "Вкл": the schedule runs only while on. Switching on starts afresh (the first tick looks
  // only at the due windows, not at what passed while it was off).
  void SetRunning(bool on);
  bool Running() const { return running_; }
  // Drives Tick from a 50 ms Qt timer while running, as the program does (tests call Tick).
  void StartTimer();

  // One pass: due events, then the re-arm pass.
  void Tick();

  ScheduleClock& Clock() { return *clock_; }

 private:
  struct Moment {
    double wall = 0;      // OLE date of local time
    int64_t mono = 0;     // ms
    int64_t monoDelta = 0;
    bool havePrevious = false;
    double previousWall = 0;
  };
  // The occurrence a due test looks at and whether it is due now; `lateMs` how late it is.
  bool BecameDue(const ScheduleEvent& e, const Moment& m, double* occurrence, int64_t* lateMs) const;
  void MarkPending(const Moment& m);
  // Fires the pending events in list order; false when the tick must end (the list changed).
  void FirePending(const Moment& m);
  bool Dispatch(int index, const Moment& m);
  void MarkDueAsFired(const Moment& m);
  void Rearm(const Moment& m);

  ScheduleList& list_;
  ScheduleActions& actions_;
  ScheduleClock* clock_;
  std::unique_ptr<QTimer> timer_;
  bool running_ = false;
  bool inTick_ = false;
  bool havePrevious_ = false;
  double previousWall_ = 0;
  int64_t previousMono_ = 0;
};
