// Weaver's window on a full-size station, offscreen: from the click on "Генерировать" to the
// result labels filled, for a 24-hour time-mode day from 15 000 records (target: at most 150 ms,
// the engine's own run plus the window), next to the engine alone on the same day; and the
// window's start with a 1 000 000-record catalogue named (target: at most 1.5 s), in this process
// (construction, first show, first paint) and as the real program (start to its window
// registered for the player). Prints figures; asserts nothing.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/generator/full_day.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/util/atomic_file.h"
#include "database/catalogue/catalogue_file.h"
#include "generator/app/weaver_window.h"

namespace {

// Measures the generator window in three settings on one temporary station: clicks in a live
// window, window starts inside this process, and starts of the separate Weaver program. The
// environment and program folder are set first, then the station is written, and the
// million-record catalogue is added only after the click runs. Each timed section collects
// milliseconds in a vector, and the figures are reduced to best and median at the end. Median
// takes its vector by value, so sorting leaves the caller's order alone, and it needs at least one
// element.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// The vector must not be empty, because the iterator is dereferenced unchecked.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Keeps the fraction: 1500000 ns gives 1.5 ms, where elapsed() would give whole milliseconds.
double Ms(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
  // it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir runtime;
  // The Weaver processes started below copy this environment, so they share this private runtime
  // directory with the benchmark.
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QApplication app(argc, argv);
  bench_day::QuietReporter quiet;
  SetMessageReporter(&quiet);
  QTemporaryDir dir;
  const QString station = dir.path() + "/";
  SetProgramFolder(station);
  // WriteStation creates only the ads folder itself, so Database is made before the catalogue is
  // written there.
  QDir().mkpath(station + "Database");

  const GeneratorTemplate day = bench_day::WriteStation(station, station + "Database/day.dfs");
  const int repetitions = 15;

  // --- click to labels ---------------------------------------------------------------------
  std::vector<double> clickMs, engineMs;
  QString deviation;
  {
    // Declared before the window that uses it, so it is destroyed after the window.
    WeaverSession session(station);
    TWeaverWnd::Options options;
    options.databasePath = station + "Database/day.dfs";
    options.registerWindow = false;
    TWeaverWnd window(session, options);
    window.show();
    window.Form().ApplyPreset(day);
    for (int i = 0; i < repetitions; ++i) {
      QEventLoop loop;
      // Connected before the click so the finish can end the loop; the connection goes away with
      // this repetition's loop.
      QObject::connect(&window, &TWeaverWnd::generationFinished, &loop, &QEventLoop::quit);
      QElapsedTimer clock;
      clock.start();
      window.GenerateClick();
      loop.exec();
      // repaint() paints at once, while update() would only queue the paint past the clock
      // reading.
      window.repaint();  // the labels drawn
      clickMs.push_back(Ms(clock));
    }
    deviation = window.findChild<QLabel*>("Label12")->text() + " / " + window.findChild<QLabel*>("Label15")->text();

    // The engine alone on the same day, the same station's files.
    for (int i = 0; i < repetitions; ++i) {
      QElapsedTimer clock;
      clock.start();
      // Reuses the session's generator, so constructing one is not part of this time.
      session.Generator().Generate(session.OutputPath(), day, GeneratorOptions());
      engineMs.push_back(Ms(clock));
    }
    window.close();
  }

  // --- start with 1 000 000 records -----------------------------------------------------------------
  {
    AtomicFileWriter writer;
    writer.Open(station + "Database/million.dfs");
    // One buffer of 10000 records is refilled 100 times, so the million records are never all in
    // memory.
    std::vector<CatalogueRecord> chunk(10000);
    for (int base = 0; base < 1000000; base += 10000) {
      for (int i = 0; i < 10000; ++i) chunk[static_cast<size_t>(i)] = bench_day::Record(base + i);
      // Records go out as raw memory, so the file's bytes follow the layout of CatalogueRecord.
      writer.Write(reinterpret_cast<const char*>(chunk.data()), static_cast<qsizetype>(chunk.size() * sizeof(CatalogueRecord)));
    }
    writer.Commit();
  }
  std::vector<double> startMs, programMs;
  QString sizeLabel;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer clock;
    clock.start();
    WeaverSession session(station);
    TWeaverWnd::Options options;
    options.databasePath = station + "Database/million.dfs";
    options.registerWindow = false;
    TWeaverWnd window(session, options);
    // The window has to be shown first, as repaint() does nothing on a hidden widget.
    window.show();
    window.repaint();
    startMs.push_back(Ms(clock));
    sizeLabel = window.findChild<QLabel*>("Label13")->text();
    window.close();
  }
  ipc::MessageBus bus;
  for (int i = 0; i < 5; ++i) {
    QProcess weaver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VALMORA_STATION", station);
    weaver.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    // start() does not wait for the program to come up, so launching and loading fall into the
    // polling time below. The path is relative to the benchmark's own executable, not the working
    // directory.
    weaver.start(QCoreApplication::applicationDirPath() + "/../bin/Weaver", {station + "Database/million.dfs"});
    // Zero means not found yet; the poll stops at the first nonzero handle or after 20 seconds.
    ipc::WindowHandle window = 0;
    while (window == 0 && clock.elapsed() < 20000) window = bus.FindWindow(kGeneratorWindowClass);
    programMs.push_back(Ms(clock));
    bus.SendMessage(window, UM_CLOSE);
    // Lets this instance exit before the next round, whose search could otherwise find the old
    // window.
    weaver.waitForFinished(10000);
  }
  // quiet is local to main, so the global reporter is detached before it is destroyed.
  SetMessageReporter(nullptr);

  std::printf("Weaver window benchmark (offscreen), figures in ms (best / median)\n");
  std::printf("  click on \"Генерировать\" to the labels, 24 h time mode, 15000 records: %7.2f / %7.2f"
              "  (%d runs; labels %s; target <= 150 ms: %.2f of it)\n",
              Best(clickMs), Median(clickMs), repetitions, qPrintable(deviation), Median(clickMs) / 150.0);
  // The window's share is a difference of medians: 120 ms per click and 90 ms for the engine would
  // print 30.00.
  std::printf("  the engine alone on the same day:                                    %7.2f / %7.2f"
              "  (window's share %.2f ms)\n",
              Best(engineMs), Median(engineMs), Median(clickMs) - Median(engineMs));
  std::printf("  window start with 1000000 records named (construct, show, paint):    %7.2f / %7.2f"
              "  (label \"%s\"; target <= 1500 ms: %.2f of it)\n",
              Best(startMs), Median(startMs), qPrintable(sizeLabel), Median(startMs) / 1500.0);
  std::printf("  the Weaver program, start to its window registered (1000000 records): %7.2f / %7.2f\n",
              Best(programMs), Median(programMs));
  return 0;
}
