// The generator on a full-size station: 15 000 catalogue records, a 24-hour time-mode run with
// hourly time signals, four advertisement blocks an hour, rotation, jingles and no repeated
// artists (target: at most 100 ms), next to the same day without the artist rule and a
// count-mode list, measured in one run. Prints figures; asserts nothing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/generator/full_day.h"
#include "common/platform/report.h"
#include "database/catalogue/catalogue_file.h"
#include "generator/playlist_generator.h"

namespace {

// Times the playlist generator on one station kept in a temporary folder. main writes the files
// once, then hands Measure four callables: the full day, the day with repeated artists allowed, a
// count-mode list and bare setup. Measure calls each with its own seed per repetition, and Figures
// brings back the best time, the median and the last repetition's result for the printed table.
// All cases read the same catalogue, so the folder has to last until the final one is done.
struct Figures {
  double bestMs = 0, medianMs = 0;
  GenerationResult result;
};

// Seeds run 1, 2, 3 and so on, so cases measured with equal repetitions see the same seeds.
// repetitions must be at least 1, since front() and the middle element need a nonempty vector.
template <typename Run>
Figures Measure(int repetitions, Run run) {
  std::vector<double> times;
  Figures figures;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    figures.result = run(static_cast<uint32_t>(i + 1));
    // The clock is read after run has returned, so destroying its local generator is timed too.
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  figures.bestMs = times.front();
  // With 15 sorted times this is index 7, the eighth smallest.
  figures.medianMs = times[times.size() / 2];
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench_day::QuietReporter quiet;
  SetMessageReporter(&quiet);
  QTemporaryDir dir;
  // WriteStation joins file names directly to this string, so the trailing slash is needed.
  const QString folder = dir.path() + "/";

  GeneratorTemplate day = bench_day::WriteStation(folder, folder + "base.dfs");
  day.noRepeatArtists = true;
  const GeneratorOptions options;

  auto runner = [&](const GeneratorTemplate& t) {
    // The template is copied into the returned callable; folder and options are held by reference
    // and must outlive it.
    return [&, t](uint32_t seed) {
      GeneratorRandom random(seed);
      PlaylistGenerator generator(random);
      generator.LoadCatalogue(folder + "base.dfs");
      generator.OpenLogs(folder + "Playlist Generator Log.txt");
      return generator.Generate(folder + "Stack.m3u", t, options);
    };
  };
  const int repetitions = 15;
  const Figures full = Measure(repetitions, runner(day));
  GeneratorTemplate anyArtist = day;
  anyArtist.noRepeatArtists = false;
  const Figures plain = Measure(repetitions, runner(anyArtist));
  // Starts from a default template: of the day's settings only the two list paths are taken over.
  GeneratorTemplate count;
  count.trackCount = 1000;
  count.noRepeatArtists = true;
  count.isRotation = count.isJingles = true;
  count.rotationEvery = 4;
  count.jingleEvery = 3;
  count.rotationList = day.rotationList;
  count.jingleList = day.jingleList;
  const Figures counted = Measure(repetitions, runner(count));
  // What the run costs besides drawing: the generator's tables and one catalogue load.
  const Figures setup = Measure(repetitions, [&](uint32_t seed) {
    GeneratorRandom random(seed);
    PlaylistGenerator generator(random);
    generator.LoadCatalogue(folder + "base.dfs");
    return GenerationResult{true, QString(), generator.CatalogueCount()};
  });

  std::printf("generator benchmark: 15000 records, %d repetitions, figures in ms (best / median)\n", repetitions);
  std::printf("  24 h time mode, signals, 96 ad blocks, rotation, jingles, no repeated artists: %7.2f / %7.2f"
              "  (%s, %d entries, deviation %s; target <= 100 ms: %.2f of it)\n",
              full.bestMs, full.medianMs, full.result.ok ? "OK" : "error", full.result.entries,
              qPrintable(full.result.deviation), full.medianMs / 100.0);
  std::printf("  the same day with repeated artists allowed:                                   %7.2f / %7.2f"
              "  (ratio to the full day %.2f)\n",
              plain.bestMs, plain.medianMs, plain.medianMs / full.medianMs);
  std::printf("  count mode, 1000 tracks, rotation, jingles, no repeated artists:              %7.2f / %7.2f"
              "  (%s, %d entries)\n",
              counted.bestMs, counted.medianMs, counted.result.ok ? "OK" : "error", counted.result.entries);
  std::printf("  generator tables and one catalogue load:                                      %7.2f / %7.2f"
              "  (share of the full day %.2f)\n",
              setup.bestMs, setup.medianMs, setup.medianMs / full.medianMs);
  return 0;
}
