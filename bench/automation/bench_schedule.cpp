// Figures of the schedule, printed with their targets:
//  - one schedule tick (due test of every event, firing, re-arm pass) over 1 000 and 10 000
//    daily events, none of them due (targets 50 µs and 500 µs);
//  - lateness of a scheduled insert on the offline device: from the event's set time, and from
//    the opening of its due window (0.9936 s before it, where the first tick in the window fires
//    it), to the first sample of the inserted file in the rendered air (target: at most one
//    50 ms tick after the window opens). The distribution over 200 events at random times.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/platform/program_folder.h"
#include "common/testsupport/testsupport.h"
#include "player/automation/player_automation.h"
#include "player/playback/sequencer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SimClock : ScheduleClock {
  qint64 utcMs = 0;
  int64_t mono = 0;
  QDateTime WallNow() override { return QDateTime::fromMSecsSinceEpoch(utcMs); }
  int64_t MonotonicMs() override { return mono; }
};

struct NoActions : ScheduleActions {
  bool Busy() override { return false; }
  void Stop() override {}
  void NextTrack() override {}
  void PreviousTrack() override {}
  bool LoadProfile(const QString&) override { return false; }
  void PlayAboveAir(const QString&, int, const QString&) override {}
  void Insert(const QString&, bool) override {}
  void Report(const QString&) override {}
  void Status(const QString&) override {}
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void Line(const char* what, double value, const char* unit, double target) {
  if (target > 0)
    std::printf("%-58s %10.2f %s   target %6.1f %s   ratio %.3f\n", what, value, unit, target, unit, value / target);
  else
    std::printf("%-58s %10.2f %s\n", what, value, unit);
}

ScheduleEvent DailyAt(double fraction, const QString& target) {
  ScheduleEvent e;
  e.useDate = false;
  e.when = 46000 + fraction;
  e.days.fill('1');
  e.target = target;
  return e;
}

void TickFigures(int count, double targetUs) {
  SimClock clock;
  clock.utcMs = QDateTime(QDate(2026, 3, 2), QTime(12, 0)).toMSecsSinceEpoch();
  NoActions actions;
  ScheduleList list;
  QList<ScheduleEvent> events;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> time(0.0, 0.45);  // all before 10:48, none due at noon
  for (int i = 0; i < count; ++i) events << DailyAt(time(random), QStringLiteral("/air/file%1.mp3").arg(i));
  list.ReplaceAll(events);
  ScheduleRunner runner(list, actions, &clock);
  runner.SetRunning(true);
  std::vector<double> us;
  for (int i = 0; i < 2000; ++i) {
    const auto t0 = Clock::now();
    runner.Tick();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    clock.utcMs += 50;
    clock.mono += 50;
  }
  char what[96];
  std::snprintf(what, sizeof what, "schedule tick, %d events (median)", count);
  Line(what, Percentile(us, 0.5), "us", targetUs);
  std::snprintf(what, sizeof what, "schedule tick, %d events (99th percentile)", count);
  Line(what, Percentile(us, 0.99), "us", 0);
}

void LatenessFigures(const QString& tone) {
  constexpr int kRate = 44100;
  constexpr int kTick = kRate / 20;
  audio::SetOfflineRendering(true);
  PlaylistModel main(PlaylistModel::Kind::Main);
  PlaybackSequencer sequencer(main);
  sequencer.InitDevices(1, false, SilenceThresholdFromSetting(50));
  SimClock clock;
  PlayerAutomation automation(sequencer, &clock);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> ms(0, 86399999);
  std::uniform_int_distribution<int> phase(0, 49);
  std::vector<double> fromSet, fromWindow;
  std::vector<float> block(kTick * 2);
  const QDate day(2026, 3, 2);
  for (int trial = 0; trial < 200; ++trial) {
    sequencer.StopDecks();
    main.Clear();
    const QTime at = QTime::fromMSecsSinceStartOfDay(std::max(3000, ms(random)));
    automation.Schedule().ReplaceAll({DailyAt(at.msecsSinceStartOfDay() / 86400000.0, tone)});
    automation.Runner().SetRunning(false);
    automation.Runner().SetRunning(true);
    const qint64 setMs = QDateTime(day, at).toMSecsSinceEpoch();
    // Two seconds before, at a random phase of the 50 ms ticks.
    clock.utcMs = setMs - 2000 - phase(random);
    double onset = -1;
    for (int step = 0; step < 80 && onset < 0; ++step) {
      // This block of air starts at the clock's time; the tick after it runs at its end.
      audio::Render(kTick, block.data());
      for (int i = 0; i < kTick; ++i) {
        if (std::fabs(block[2 * i]) > 1e-4f) {
          onset = static_cast<double>(clock.utcMs) + i * 1000.0 / kRate;
          break;
        }
      }
      clock.utcMs += 50;
      clock.mono += 50;
      sequencer.TickDecks();
      automation.Tick();
    }
    if (onset < 0) continue;
    fromSet.push_back(onset - static_cast<double>(setMs));
    fromWindow.push_back(onset - (static_cast<double>(setMs) - kDailyWindowDays * 86400000.0));
  }
  std::printf("lateness of an insert over %zu events at random times (ms; negative: before the set time)\n", fromSet.size());
  for (const auto& [name, p] : std::vector<std::pair<const char*, double>>{{"min", 0}, {"median", 0.5}, {"90th", 0.9}, {"99th", 0.99}, {"max", 1}}) {
    char what[96];
    std::snprintf(what, sizeof what, "  %-6s from the set time", name);
    Line(what, Percentile(fromSet, p), "ms", 0);
    std::snprintf(what, sizeof what, "  %-6s from the opening of the due window", name);
    Line(what, Percentile(fromWindow, p), "ms", 60);
  }
  automation.Shutdown();
  sequencer.StopDecks();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path() + QStringLiteral("/"));
  TickFigures(1000, 50);
  TickFigures(10000, 500);
  const QString tone = dir.filePath(QStringLiteral("insert.wav"));
  testsupport::WriteWav(tone, testsupport::MakeTone({{1.0, 1000, 0.5}}, 44100, 2), 44100, 2, true);
  LatenessFigures(tone);
  audio::FreeAll();
  return 0;
}
