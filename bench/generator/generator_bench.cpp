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

#include "common/platform/report.h"
#include "database/catalogue/catalogue_file.h"
#include "generator/playlist_generator.h"

namespace {

class QuietReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString&, const QString&) override {}
};

void WriteList(const QString& path, const std::vector<std::pair<QByteArray, int>>& entries) {
  QByteArray text = "#EXTM3U\r\n";
  for (const auto& [file, seconds] : entries) text += "#EXTINF:" + QByteArray::number(seconds) + ",x\r\n" + file + "\r\n";
  QFile out(path);
  if (out.open(QIODevice::WriteOnly)) out.write(text);
}

struct Figures {
  double bestMs = 0, medianMs = 0;
  GenerationResult result;
};

template <typename Run>
Figures Measure(int repetitions, Run run) {
  std::vector<double> times;
  Figures figures;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    figures.result = run(static_cast<uint32_t>(i + 1));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  figures.bestMs = times.front();
  figures.medianMs = times[times.size() / 2];
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QuietReporter quiet;
  SetMessageReporter(&quiet);
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";

  // 15 000 tracks of 2.5 to 6 minutes by 3 000 artists.
  std::vector<CatalogueRecord> records(15000);
  for (int i = 0; i < 15000; ++i) {
    CatalogueRecord& r = records[static_cast<size_t>(i)];
    r.Clear();
    r.artist.Set("Artist " + QByteArray::number(i % 3000));
    r.title.Set("Title " + QByteArray::number(i));
    r.comment.Set(i % 3 ? "rock" : "pop");
    r.file.Set("/music/catalogue/track" + QByteArray::number(i) + ".mp3");
    r.duration = static_cast<uint32_t>(150000 + (i * 7919) % 210000);
  }
  WriteCatalogueFile(folder + "base.dfs", records);

  std::vector<std::pair<QByteArray, int>> signalEntries, rotation, jingles;
  for (int h = 0; h < 24; ++h) signalEntries.emplace_back(QString::asprintf("/signals/%.2d signal.mp3", h).toUtf8(), 5);
  for (int i = 0; i < 20; ++i) rotation.emplace_back("/rotation/r" + QByteArray::number(i) + ".mp3", 200);
  for (int i = 0; i < 10; ++i) jingles.emplace_back("/jingles/j" + QByteArray::number(i) + ".mp3", 8);
  WriteList(folder + "signals.m3u", signalEntries);
  WriteList(folder + "rotation.m3u", rotation);
  WriteList(folder + "jingles.m3u", jingles);
  QDir(folder).mkdir("ads");
  QStringList adLists;
  for (int h = 0; h < 24; ++h) {
    for (int quarter = 0; quarter < 4; ++quarter) {
      const QString path = folder + QString::asprintf("ads/%.2d-%.2d block.m3u", h, quarter * 15 + 7);
      WriteList(path, {{"/ads/spot1.mp3", 30}, {"/ads/spot2.mp3", 45}, {"/ads/spot3.mp3", 20}});
      adLists << path;
    }
  }

  GeneratorTemplate day;
  day.step1Type = 2;
  day.trackCount = 0;
  day.startHour = 0;
  day.minutes = 1440;
  day.isStartTime = true;
  day.noRepeatArtists = true;
  day.isRotation = true;
  day.rotationEvery = 4;
  day.rotationList = folder + "rotation.m3u";
  day.isJingles = true;
  day.jingleEvery = 3;
  day.jingleList = folder + "jingles.m3u";
  day.isClock = true;
  day.clockList = folder + "signals.m3u";
  day.isAds = true;
  day.adLists = adLists;
  const GeneratorOptions options;

  auto runner = [&](const GeneratorTemplate& t) {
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
