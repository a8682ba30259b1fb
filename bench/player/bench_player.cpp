// Figures of the player's playlist and sequencer, printed side by side with their targets:
//  - one watcher tick of both main decks while both play, with 10 000 rows in Main (target
//    50 µs), and the main timer's displays (position bar, time labels, status line);
//  - renumbering 10 000 rows with the summary line and the random order (target 5 ms);
//  - painting the list view at 60 rows and at 10 000 rows (the view is virtual: about equal).
// Time on the offline device is rendered between the measured calls and not counted.
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/platform/program_folder.h"
#include "common/testsupport/testsupport.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"
#include "ui/vx_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QList<TVirtualItem> Rows(int n, const QString& path) {
  QList<TVirtualItem> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    TVirtualItem row;
    row.text[kTextName] = QStringLiteral("Artist %1 - Title %1").arg(i);
    row.text[kTextDuration] = QStringLiteral("%1:%2").arg(3 + i % 5, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    row.text[kTextPath] = path;
    rows << row;
  }
  return rows;
}

void Line(const char* what, double value, const char* unit, double target) {
  if (target > 0)
    std::printf("%-58s %10.2f %s   target %6.1f %s   ratio %.3f\n", what, value, unit, target, unit, value / target);
  else
    std::printf("%-58s %10.2f %s\n", what, value, unit);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path() + QStringLiteral("/"));
  const QString tone = dir.filePath(QStringLiteral("tone.wav"));
  testsupport::WriteWav(tone, testsupport::MakeTone({{120.0, 440, 0.3}}, 44100, 2), 44100, 2);
  audio::SetOfflineRendering(true);

  // --- watcher tick with two playing decks and 10 000 rows -----------------------------------
  PlaylistModel main(PlaylistModel::Kind::Main);
  main.InsertRows(0, Rows(10000, tone));
  main.Renumber(QStringLiteral("Треков"));
  SequencerHooks hooks;
  PlaybackSequencer sequencer(main, &hooks);
  sequencer.InitDevices(1, false, 0.0501f);
  sequencer.Crossfade().entry[kKindMusic] = {5.0f, 3.0f, 0.0f, true, true, false};
  main.SelectOnly(5000);
  sequencer.PlaySelected();
  sequencer.Other().Play(tone, false);  // the old deck still playing out its tail
  std::vector<double> tick, displays;
  for (int i = 0; i < 1200; ++i) {  // one minute of air
    audio::Render(2205);
    const auto t0 = Clock::now();
    sequencer.TickDecks();
    const auto t1 = Clock::now();
    volatile int bar = sequencer.PositionBarValue();
    const PlaybackSequencer::TimeTexts labels = sequencer.TimeLabels();
    const QString status = sequencer.StatusText();
    const auto t2 = Clock::now();
    (void)bar;
    (void)labels;
    (void)status;
    tick.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    displays.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::printf("decks: current %s, other %s, 10 000 rows in Main\n",
              qPrintable(TAudioEngine::StateName(sequencer.Current().state)),
              qPrintable(TAudioEngine::StateName(sequencer.Other().state)));
  Line("watcher tick of both decks, median", Median(tick), "us", 50);
  Line("watcher tick of both decks, worst", *std::max_element(tick.begin(), tick.end()), "us", 50);
  Line("main-timer displays (bar, labels, status), median", Median(displays), "us", 0);

  // --- renumbering 10 000 rows ---------------------------------------------------------------
  std::vector<double> renumber, summary;
  for (int i = 0; i < 50; ++i) {
    const auto t0 = Clock::now();
    const QString line = main.Renumber(QStringLiteral("Треков"));  // numbers, summary, random order
    const auto t1 = Clock::now();
    const QString again = main.SummaryLine(QStringLiteral("Треков"));
    const auto t2 = Clock::now();
    renumber.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    summary.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    if (i == 0) std::printf("summary: %s\n", qPrintable(line));
  }
  Line("renumber + summary + random order, 10 000 rows, median", Median(renumber), "ms", 5);
  Line("summary line alone, 10 000 rows, median", Median(summary), "ms", 0);

  // --- painting the view: virtual, so the row count does not matter ---------------------------
  auto paintCost = [&](int rows) {
    PlaylistModel model(PlaylistModel::Kind::Main);
    model.InsertRows(0, Rows(rows, tone));
    model.Renumber(QStringLiteral("Треков"));
    TVxListView view;
    view.setModel(&model);
    view.SetColumnWidths({34, 0, 300, 50, 0});
    view.resize(460, 480);
    view.show();
    QApplication::processEvents();
    QImage image(view.size(), QImage::Format_ARGB32);
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
      view.CenterOn((i * 7919) % rows);
      const auto t0 = Clock::now();
      view.render(&image);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return Median(times);
  };
  const double small = paintCost(60);  // more rows than the view shows
  const double large = paintCost(10000);
  Line("list view: scroll and paint one frame, 60 rows", small, "ms", 0);
  Line("list view: scroll and paint one frame, 10 000 rows", large, "ms", 0);
  std::printf("%-58s %10.2f\n", "ratio 10 000 rows / 60 rows", large / small);
  return 0;
}
