// Figures of the row marks of track descriptions, printed beside their targets:
//  - the 50 visible rows, as every shown description refreshes them (target 1 ms);
//  - all rows of a 10 000-row Main list, as renumbering refreshes them (target 50 ms).
// Each is measured when the marks change (a tenth of the rows gain a description, then lose it)
// and when nothing changes, with the list view shown so that repainting requests are counted.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "player/automation/description_store.h"
#include "player/playback/playlist_model.h"
#include "ui/vx_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Line(const char* what, double value, double target) {
  std::printf("%-58s %10.3f ms   target %6.1f ms   ratio %.3f\n", what, value, target, value / target);
}

template <typename F>
double TimeMs(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString music = dir.filePath(QStringLiteral("Music/Artist/Album")) + QLatin1Char('/');
  const QString txt = dir.filePath(QStringLiteral("Txt")) + QLatin1Char('/');
  QDir().mkpath(music);
  QDir().mkpath(txt);

  constexpr int kRows = 10000;
  PlaylistModel list(PlaylistModel::Kind::Main);
  QList<TVirtualItem> rows;
  QStringList descriptions;
  for (int i = 0; i < kRows; ++i) {
    TVirtualItem row;
    row.text[kTextPath] = music + QStringLiteral("%1 - Some artist - Some title.mp3").arg(i, 5, 10, QLatin1Char('0'));
    row.text[kTextName] = QStringLiteral("Some artist - Some title %1").arg(i);
    QFile audio(row.Path());
    audio.open(QIODevice::WriteOnly);
    if (i % 10 == 0) descriptions << txt + DescriptionFileName(row.Path());
    rows << row;
  }
  list.InsertRows(0, rows);
  TVxListView view;
  view.setModel(&list);
  view.resize(500, 900);
  view.show();
  QApplication::processEvents();

  auto setDescriptions = [&](bool on) {
    for (const QString& d : descriptions) {
      if (on) {
        QFile f(d);
        f.open(QIODevice::WriteOnly);
      } else {
        QFile::remove(d);
      }
    }
  };

  std::vector<double> visibleChanged, visibleSame, allChanged, allSame;
  for (int round = 0; round < 9; ++round) {
    const int top = (round * 1117) % (kRows - 60);
    setDescriptions(true);
    visibleChanged.push_back(TimeMs([&] { MarkDescriptionRows(list, top, top + kDescriptionMarkRows, txt); }));
    visibleSame.push_back(TimeMs([&] { MarkDescriptionRows(list, top, top + kDescriptionMarkRows, txt); }));
    allChanged.push_back(TimeMs([&] { MarkDescriptionRows(list, 0, kRows - 1, txt); }));
    allSame.push_back(TimeMs([&] { MarkDescriptionRows(list, 0, kRows - 1, txt); }));
    setDescriptions(false);
    allChanged.push_back(TimeMs([&] { MarkDescriptionRows(list, 0, kRows - 1, txt); }));
    QApplication::processEvents();
  }
  Line("mark the 50 visible rows, marks change", Median(visibleChanged), 1.0);
  Line("mark the 50 visible rows, nothing changes", Median(visibleSame), 1.0);
  Line("mark all 10 000 rows, a tenth of the marks change", Median(allChanged), 50.0);
  Line("mark all 10 000 rows, nothing changes", Median(allSame), 50.0);
  return 0;
}
