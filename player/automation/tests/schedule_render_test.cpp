// The schedule in an offline render: events fire against the simulated wall clock given as the
// start, inserts, files over the air and a profile with its own schedule reach the render's
// event lines at their air times.
#include <QRegularExpression>

#include "player/automation/schedule_render.h"
#include "player/automation/tests/air_fixture.h"

using scheduletest::AirTest;

namespace {

// The air time (ms) of the first event line containing `text`; -1 when none.
qint64 LineTime(const QStringList& lines, const QString& text) {
  for (const QString& line : lines) {
    if (!line.contains(text)) continue;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"t_ms\":(\\d+)")).match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
  }
  return -1;
}

}  // namespace

TEST_F(AirTest, RenderFiresTheScheduleAtItsWallClockTimes) {
  // The fixture's decks are not needed: the render makes its own.
  sequencer_->StopDecks();
  const QString music = Tone("music", 20.0, 437);
  const QString insert = Tone("insert", 1.0, 660);
  const QString bed = Tone("bed", 1.0, 880, 0.1);
  QFile m3u(station_.Path("Temp/air.m3u"));
  ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
  m3u.write(("#EXTM3U\r\n" + music + "\r\n").toUtf8());
  m3u.close();

  const QDateTime start(QDate(2026, 1, 5), QTime(23, 59, 55));
  auto event = [&](int seconds, const QString& target, bool above) {
    ScheduleEvent e;
    e.when = OleDateFromLocal(start.addSecs(seconds));
    e.target = target;
    e.aboveAir = above;
    e.level = 30;
    return e;
  };
  const QString sdl = station_.Path("Presets/Schedule/Render.sdl");
  // Across midnight: dated events of two dates.
  ASSERT_TRUE(SaveScheduleFile(sdl, {event(3, insert, false), event(7, bed, true), event(8, "profile Evening", false),
                                     event(30, "stop", false)}));
  // The profile the schedule switches to brings its own schedule.
  QFile evening(station_.Path("Profile/Evening.prf"));
  ASSERT_TRUE(evening.open(QIODevice::WriteOnly));
  evening.write("[Compressor]\r\nGain=-6\r\n");
  evening.close();
  ASSERT_TRUE(SaveScheduleFile(station_.Path("Presets/Schedule/Evening.sdl"), {event(9, "prev", false)}));

  ScheduleRenderExtension extension;
  QString error;
  ASSERT_TRUE(extension.Load(sdl, &error)) << error.toStdString();
  OfflineRenderOptions options;
  options.playlist = m3u.fileName();
  options.out = station_.Path("Temp/air.wav");
  options.seconds = 40;
  options.start = start;
  options.extension = &extension;
  QStringList lines;
  ASSERT_EQ(RenderPlaylistOffline(options, [&](const QString& line) { lines << line; }, &error), 0) << error.toStdString();

  // Fired at the first tick within 0.7776 s of their times.
  const qint64 inserted = LineTime(lines, "[Schedule] " + insert);
  EXPECT_GE(inserted, 2250);
  EXPECT_LE(inserted, 2300);
  EXPECT_EQ(LineTime(lines, "\"event\":\"start\",\"row\":1"), inserted);  // immediate: on air at once
  const qint64 above = LineTime(lines, "[Above air] " + bed);
  EXPECT_GE(above, 6250);
  EXPECT_LE(above, 6300);
  EXPECT_GE(LineTime(lines, "[Schedule] profile Evening"), 7250);
  const qint64 fromEvening = LineTime(lines, "[Schedule] prev");
  EXPECT_GE(fromEvening, 8250);
  EXPECT_LE(fromEvening, 8300);
  EXPECT_EQ(LineTime(lines, "[Schedule] stop"), -1);  // the first schedule is gone
  // Nothing is left needing --seconds: a schedule without a limit is refused.
  options.seconds = -1;
  EXPECT_EQ(RenderPlaylistOffline(options, [](const QString&) {}, &error), 1);
  EXPECT_TRUE(error.contains("--seconds"));
}
