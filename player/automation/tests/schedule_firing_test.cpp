// The schedule's firing in simulated time: due windows, weekdays, dated events, the order within
// a tick, profiles, midnight, daylight-saving nights, a held-up UI thread, a clock set back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/testsupport/testsupport.h"
#include "player/automation/schedule_runner.h"
#include "player/automation/tests/schedule_test_support.h"

using scheduletest::RecordedActions;
using scheduletest::SimClock;

namespace {

// 2026-01-05 is a Monday.
const QDate kMonday(2026, 1, 5);

// Builds an event that repeats by weekday. The date in `when` is an arbitrary past day, so only
// its fraction counts: 08:00 is 28800000 / 86400000 = 0.3333 of a day. `days` needs at least seven
// characters and starts at Sunday, which is why "0100000" means Monday in the tests below.
ScheduleEvent Daily(const QTime& time, const char* days, const QString& target) {
  ScheduleEvent e;
  e.useDate = false;
  e.when = OleDayNumber(QDate(2025, 6, 1)) + time.msecsSinceStartOfDay() / 86400000.0;
  for (int i = 0; i < 7; ++i) e.days[static_cast<size_t>(i)] = days[i];
  e.target = target;
  return e;
}

// Builds an event for one calendar date; here the whole of `when` matters, and the weekday flags
// keep their defaults.
ScheduleEvent Dated(const QDateTime& at, const QString& target) {
  ScheduleEvent e;
  e.useDate = true;
  e.when = OleDateFromLocal(at);
  e.target = target;
  return e;
}

// Runs the runner against a simulated clock that the recorder shares, so call times are simulated
// times and hours pass without waiting. The runner holds on to the list, the actions and the
// clock, so it is declared after them: it is built last and destroyed first.
class ScheduleFiring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed zone with daylight saving makes the local times, and the two changeover nights, the
    // same on every machine.
    scheduletest::UseTimeZone("Europe/Berlin");
    actions_.clock = &clock_;
    runner_.SetRunning(true);
  }
  // Ticks every 50 ms until the local time reaches `until`; `each` runs after every tick.
  void RunUntil(const QDateTime& until, const std::function<void()>& each = {}) {
    // Compares UTC instants, so a local hour that is skipped or repeated does not confuse the
    // loop. The tick comes before the step: `until` itself gets no tick here, and a following
    // RunUntil starts with it. If the clock is already there, nothing runs.
    while (clock_.utcMs < until.toMSecsSinceEpoch()) {
      runner_.Tick();
      if (each) each();
      clock_.Advance(kScheduleTickMs);
    }
  }
  QStringList Missed() const { return actions_.report.filter("missed"); }

  testsupport::TempStation station_;
  SimClock clock_;
  RecordedActions actions_;
  ScheduleList list_;
  ScheduleRunner runner_{list_, actions_, &clock_};
};

}  // namespace

TEST_F(ScheduleFiring, MondayEightOClockFiresOnceInItsWindowAndIsArmedAgainAfterFiveSeconds) {
  list_.Append(Daily(QTime(8, 0), "0100000", "news.mp3"));
  for (int day = 0; day < 2; ++day) {
    const QDate date = kMonday.addDays(day);
    clock_.SetLocal(date, QTime(7, 59, 58, 13));  // ticks not aligned to whole seconds
    bool firedAt51 = false, armedAt53 = false;
    RunUntil(QDateTime(date, QTime(8, 0, 10)), [&] {
      const QTime now = clock_.Local().time();
      // The sampled range is as wide as one tick, so exactly one tick falls into it. Ticks sit at
      // 13 ms past a 50 ms step, here 8:00:05.113 and in the next check 8:00:05.263; the fired
      // mark must go between the two.
      if (now >= QTime(8, 0, 5, 100) && now < QTime(8, 0, 5, 150)) firedAt51 = list_.At(0).Fired();
      if (now >= QTime(8, 0, 5, 250) && now < QTime(8, 0, 5, 300)) armedAt53 = !list_.At(0).Fired();
    });
    // The list of calls is not cleared between the days, so a size of 1 is Monday's call and
    // nothing new.
    if (day == 1) {
      EXPECT_EQ(actions_.calls.size(), 1) << "Tuesday is not checked";
      break;
    }
    ASSERT_EQ(actions_.calls, QStringList{"insert " + station_.Path("news.mp3")});
    const QTime at = actions_.callTimes[0].time();
    // A daily event fires shortly before its time. From 7:59:58.013 the twentieth step gives
    // 7:59:59.013, the one tick inside this 50 ms range, 987 ms early.
    EXPECT_GE(at, QTime(7, 59, 59, 7));
    EXPECT_LT(at, QTime(7, 59, 59, 57));  // the first tick in the window
    EXPECT_TRUE(firedAt51);
    EXPECT_TRUE(armedAt53);
    EXPECT_TRUE(actions_.report.contains("[Schedule] news.mp3"));
  }
}

TEST_F(ScheduleFiring, DailyEventWithoutWeekdayNeverFires) {
  list_.Append(Daily(QTime(8, 0), "0000000", "stop"));
  clock_.SetLocal(kMonday, QTime(7, 59, 50));
  RunUntil(QDateTime(kMonday, QTime(8, 0, 10)));
  EXPECT_TRUE(actions_.calls.isEmpty());
}

TEST_F(ScheduleFiring, DatedEventFiresOnlyNearItsDateAndTime) {
  const QDateTime at(kMonday, QTime(12, 30));
  list_.Append(Dated(at, "stop"));
  // The day before at the same time: nothing.
  clock_.SetLocal(kMonday.addDays(-1), QTime(12, 29, 58));
  RunUntil(QDateTime(kMonday.addDays(-1), QTime(12, 30, 3)));
  EXPECT_TRUE(actions_.calls.isEmpty());
  runner_.SetRunning(false);
  runner_.SetRunning(true);
  clock_.SetLocal(kMonday, QTime(12, 29, 58));
  RunUntil(QDateTime(kMonday, QTime(12, 30, 10)));
  ASSERT_EQ(actions_.calls, QStringList{"stop"});
  const qint64 early = actions_.callTimes[0].msecsTo(at);
  // The window of a dated event opens 0.7776 s before its time, later than a daily one's. Ticks
  // fall on whole 50 ms here, so the first one inside is 12:29:59.250, 750 ms early.
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 778);
}

// An event already past at the first tick is neither fired nor reported as missed. Compare the
// held-up thread below, where ticks ran before the event's time.
TEST_F(ScheduleFiring, DatedEventNeverFiresWhenThePlayerStartsAfterIt) {
  list_.Append(Dated(QDateTime(kMonday, QTime(12, 30)), "stop"));
  clock_.SetLocal(kMonday, QTime(12, 30, 1));
  RunUntil(QDateTime(kMonday, QTime(12, 31)));
  EXPECT_TRUE(actions_.calls.isEmpty());
  EXPECT_TRUE(Missed().isEmpty());
}

// Inserts due together keep their list order but are spread over successive ticks, while a stop
// and an above-air start may share one. The test also covers target handling: "STOP" is matched
// without regard to case, and an absolute path is passed on unchanged.
TEST_F(ScheduleFiring, TwoInsertsInOneTickComeOneTickApartStopAndAboveAirTogether) {
  list_.Append(Daily(QTime(9, 0), "1111111", "first.mp3"));
  list_.Append(Daily(QTime(9, 0), "1111111", "second.m3u"));
  list_.Append(Daily(QTime(10, 0), "1111111", "STOP"));
  ScheduleEvent above = Daily(QTime(10, 0), "1111111", "/air/bed.wav");
  above.aboveAir = true;
  above.level = 30;
  list_.Append(above);
  clock_.SetLocal(kMonday, QTime(8, 59, 58));
  RunUntil(QDateTime(kMonday, QTime(9, 0, 5)));
  ASSERT_EQ(actions_.calls.size(), 2);
  EXPECT_EQ(actions_.calls[0], "insert " + station_.Path("first.mp3"));
  EXPECT_EQ(actions_.calls[1], "insert " + station_.Path("second.m3u"));
  EXPECT_EQ(actions_.callTimes[0].msecsTo(actions_.callTimes[1]), kScheduleTickMs);

  clock_.SetLocal(kMonday, QTime(9, 59, 58));
  RunUntil(QDateTime(kMonday, QTime(10, 0, 5)));
  ASSERT_EQ(actions_.calls.size(), 4);
  EXPECT_EQ(actions_.calls[2], "stop");
  EXPECT_EQ(actions_.calls[3], "above /air/bed.wav 30 Schedule: bed");
  EXPECT_EQ(actions_.callTimes[2], actions_.callTimes[3]);
}

TEST_F(ScheduleFiring, ProfileCommandEndsTheTickAndASelfLoadingProfileRunsOnce) {
  list_.Append(Daily(QTime(8, 0), "1111111", "profile Evening"));
  list_.Append(Daily(QTime(8, 0), "1111111", "next"));
  list_.Append(Daily(QTime(8, 0), "1111111", "PROFILE evening.prf"));
  // Copied before anything has fired, so the reload brings back armed events. The fired marks in
  // the list are lost with it, and something other than those marks has to stop the profile from
  // loading itself again on the next tick.
  const QList<ScheduleEvent> saved = list_.Events();
  // The profile brings its own schedule: the same list again, freshly loaded from its file.
  actions_.onProfile = [&](const QString&) { list_.ReplaceAll(saved); };
  clock_.SetLocal(kMonday, QTime(7, 59, 58));
  RunUntil(QDateTime(kMonday, QTime(8, 0, 10)));
  EXPECT_EQ(actions_.calls, QStringList{"profile Evening"});

  // Without the reload, the names reach the profile code as written.
  actions_.onProfile = nullptr;
  actions_.calls.clear();
  // The second event is due at the very end of the run, which has its last tick at 9:00:09.950. It
  // is still reached because the window opens almost a second early.
  list_.ReplaceAll({Daily(QTime(9, 0), "1111111", "PROFILE evening.prf"), Daily(QTime(9, 0, 10), "1111111", "profile ../x")});
  clock_.SetLocal(kMonday, QTime(8, 59, 58));
  RunUntil(QDateTime(kMonday, QTime(9, 0, 10)));
  EXPECT_EQ(actions_.calls, (QStringList{"profile evening.prf", "profile ../x"}));
  EXPECT_EQ(actions_.status.filter("profile not loaded: ../x").size(), 1);
}

TEST_F(ScheduleFiring, LateEveningEventsFireOnEachOfThreeDays) {
  list_.Append(Daily(QTime(23, 59, 58), "1111111", "late.mp3"));
  list_.Append(Daily(QTime(23, 59, 59, 900), "1111111", "edge.mp3"));  // its window passes midnight
  for (int day = 0; day < 3; ++day) {
    clock_.SetLocal(kMonday.addDays(day), QTime(23, 59, 50));
    // Runs on past midnight because the second event's window opens on one date and closes on the
    // next; a second firing under the new date would raise its count above three.
    RunUntil(QDateTime(kMonday.addDays(day + 1), QTime(0, 0, 20)));
  }
  EXPECT_EQ(actions_.calls.filter("late.mp3").size(), 3);
  EXPECT_EQ(actions_.calls.filter("edge.mp3").size(), 3);
  EXPECT_TRUE(Missed().isEmpty());
}

TEST_F(ScheduleFiring, DaylightSavingNightsFireEachEventOnce) {
  // 2026-03-29: 02:00 CET becomes 03:00 CEST, 02:30 never shows on the clock. 2026-10-25:
  // 03:00 CEST becomes 02:00 CET, 02:30 shows twice.
  list_.Append(Daily(QTime(2, 30), "1111111", "half.mp3"));
  list_.Append(Daily(QTime(3, 0, 1), "1111111", "three.mp3"));
  clock_.SetLocal(QDate(2026, 3, 29), QTime(1, 59, 50));
  // The local clock jumps from 1:59:59.950 to 3:00:00, so these 60 minutes of local time take 40 s
  // of ticks in all. The skipped 02:30 event fires at the jump and does not count as late.
  RunUntil(QDateTime(QDate(2026, 3, 29), QTime(3, 0, 30)));
  ASSERT_EQ(actions_.calls.size(), 2);
  EXPECT_EQ(actions_.calls[0], "insert " + station_.Path("half.mp3"));
  EXPECT_EQ(actions_.callTimes[0].time().hour(), 3);  // at the jump
  EXPECT_TRUE(Missed().isEmpty());

  actions_.calls.clear();
  clock_.SetLocal(QDate(2026, 10, 25), QTime(1, 59, 50));
  // Counted in elapsed time: three hours from 1:59:50 CEST end at 3:59:50 CET, and 02:30 is passed
  // twice on the way, one hour apart.
  const qint64 end = clock_.utcMs + 3LL * 3600 * 1000;  // past the second 03:00
  while (clock_.utcMs < end) {
    runner_.Tick();
    clock_.Advance(kScheduleTickMs);
  }
  EXPECT_EQ(actions_.calls.filter("half.mp3").size(), 1);
  EXPECT_EQ(actions_.calls.filter("three.mp3").size(), 1);
}

TEST_F(ScheduleFiring, HeldUpUiThreadFiresLateEventsUpToAMinuteAndReportsOlderOnes) {
  list_.Append(Daily(QTime(8, 0), "1111111", "eight.mp3"));
  list_.Append(Daily(QTime(9, 0), "1111111", "nine.mp3"));
  // 10 s without a tick across 08:00: fired at the next tick.
  clock_.SetLocal(kMonday, QTime(7, 59, 50));
  RunUntil(QDateTime(kMonday, QTime(7, 59, 55)));
  // The clock goes from 7:59:55 to 8:00:05 with no tick between, so the event is 5 s late at the
  // next tick, within the one minute allowed.
  clock_.Advance(10000);
  RunUntil(QDateTime(kMonday, QTime(8, 0, 10)));
  ASSERT_EQ(actions_.calls.size(), 1);
  EXPECT_EQ(actions_.callTimes[0].time().second(), 5);
  // 2 minutes across 09:00: reported as missed, never fired.
  clock_.SetLocal(kMonday, QTime(8, 59, 20));
  RunUntil(QDateTime(kMonday, QTime(8, 59, 30)));
  // From 8:59:30 to 9:01:30: the event is 90 s late at the next tick, over the limit, so it is
  // reported and dropped.
  clock_.Advance(120000);
  RunUntil(QDateTime(kMonday, QTime(9, 5)));
  EXPECT_EQ(actions_.calls.size(), 1);
  ASSERT_EQ(Missed().size(), 1);
  EXPECT_TRUE(Missed()[0].startsWith("[Schedule] missed 09:00:00 (90 s late): nine.mp3")) << Missed()[0].toStdString();
  EXPECT_EQ(actions_.status.size(), 1);
}

TEST_F(ScheduleFiring, BusySequencerDefersTheTick) {
  list_.Append(Daily(QTime(8, 0), "1111111", "next"));
  clock_.SetLocal(kMonday, QTime(7, 59, 50));
  RunUntil(QDateTime(kMonday, QTime(7, 59, 57)));
  // Set before the window opens and cleared 3 s after the event's time, so the event spends its
  // normal firing moment waiting. It must then fire at the first free tick, which is exactly
  // 8:00:03.
  actions_.busy = true;
  RunUntil(QDateTime(kMonday, QTime(8, 0, 3)));
  EXPECT_TRUE(actions_.calls.isEmpty());
  actions_.busy = false;
  RunUntil(QDateTime(kMonday, QTime(8, 0, 10)));
  ASSERT_EQ(actions_.calls, QStringList{"next"});
  EXPECT_EQ(actions_.callTimes[0].time(), QTime(8, 0, 3));
}

TEST_F(ScheduleFiring, ClockSetBackNeverFiresAnEventTwiceOnOneDate) {
  list_.Append(Daily(QTime(8, 0), "1111111", "prev"));
  list_.Append(Dated(QDateTime(kMonday, QTime(8, 10)), "stop"));
  clock_.SetLocal(kMonday, QTime(7, 59, 50));
  RunUntil(QDateTime(kMonday, QTime(8, 15)));
  ASSERT_EQ(actions_.calls, (QStringList{"prev", "stop"}));
  // By 8:15 the few seconds during which an event shows as fired are long over, so that mark alone
  // could not prevent a repeat. Both events pass their times again on the same date and must stay
  // silent.
  clock_.SetLocal(kMonday, QTime(7, 55));  // the monotonic clock runs on
  RunUntil(QDateTime(kMonday, QTime(8, 15)));
  EXPECT_EQ(actions_.calls.size(), 2);
  // The next day it fires again.
  clock_.SetLocal(kMonday.addDays(1), QTime(7, 59, 50));
  RunUntil(QDateTime(kMonday.addDays(1), QTime(8, 0, 10)));
  // One more call, not two: the daily event is due again, the dated one is not.
  EXPECT_EQ(actions_.calls.size(), 3);
}
