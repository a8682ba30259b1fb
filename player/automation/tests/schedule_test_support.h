#pragma once
// Simulated clocks and recorded actions for the schedule's tests.
#include <QDateTime>
#include <QStringList>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "player/automation/schedule_runner.h"

namespace scheduletest {

// Local time is decided by the time-zone database, as in the player.
inline void UseTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// A wall clock (UTC milliseconds shown as local time) and a monotonic clock that advance
// together, unless a test moves the wall clock alone.
struct SimClock : ScheduleClock {
  qint64 utcMs = 0;
  int64_t mono = 1000000;
  QDateTime WallNow() override { return QDateTime::fromMSecsSinceEpoch(utcMs); }
  int64_t MonotonicMs() override { return mono; }
  void SetLocal(const QDate& date, const QTime& time) { utcMs = QDateTime(date, time).toMSecsSinceEpoch(); }
  void Advance(qint64 ms) {
    utcMs += ms;
    mono += ms;
  }
  QDateTime Local() const { return QDateTime::fromMSecsSinceEpoch(utcMs); }
};

struct RecordedActions : ScheduleActions {
  SimClock* clock = nullptr;
  QStringList calls;           // "insert x.mp3", "stop", "above x.mp3 30", "profile Evening"
  QList<QDateTime> callTimes;  // local time of each call
  QStringList report;
  QStringList status;
  bool busy = false;
  std::function<void(const QString&)> onProfile;
  bool Busy() override { return busy; }
  void Record(const QString& call) {
    calls << call;
    callTimes << (clock ? clock->Local() : QDateTime());
  }
  void Stop() override { Record("stop"); }
  void NextTrack() override { Record("next"); }
  void PreviousTrack() override { Record("prev"); }
  bool LoadProfile(const QString& name) override {
    Record("profile " + name);
    if (onProfile) onProfile(name);
    return !name.contains('/');
  }
  void PlayAboveAir(const QString& file, int level, const QString& caption) override {
    Record(QStringLiteral("above %1 %2 %3").arg(file).arg(level).arg(caption));
  }
  void Insert(const QString& file, bool immediate) override {
    Record(QStringLiteral("insert %1%2").arg(file, immediate ? QString() : QStringLiteral(" later")));
  }
  void Report(const QString& text) override { report << text; }
  void Status(const QString& text) override { status << text; }
};

}  // namespace scheduletest
