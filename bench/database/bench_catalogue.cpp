// Figures of the catalogue: preparing the upper-cased search texts (done at load and after every
// change), search over 15 000 and 1 000 000 records with one and two active fields (the first
// search after loading and a repeated one), load and
// save of a 1 000 000-record ".dfs", a folder scan of 10 000 tagged MP3 files with CountTime, and
// the folder walk over 40 000 folders.
// Prints the times and the ratios between them; asserts nothing.
// Usage: bench_catalogue [--records N] [--files N] (defaults 1000000 and 10000).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "common/platform/report.h"
#include "common/util/atomic_file.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/catalogue_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* const kWords[] = {"Love", "Night", "Dance", "Heart", "Blue", "Rain", "Fire", "Summer", "Moon", "Road",
                              "Любовь", "Ночь", "Звезда", "Город", "Море", "Ветер"};

CatalogueRecord RandomRecord(std::mt19937& random, int i) {
  auto word = [&] { return QString::fromUtf8(kWords[random() % std::size(kWords)]); };
  CatalogueRecord r;
  r.Clear();
  r.artist.SetText(word() + " " + word() + QString(" %1").arg(i % 3000));
  r.title.SetText(word() + " " + word() + " " + word());
  r.album.SetText(word() + " Album");
  r.year.SetText(QString::number(1960 + random() % 65));
  r.genre.SetText(random() % 2 ? "Pop" : "Rock");
  r.comment.SetText(QString());
  r.file.SetText(QString("/srv/music/%1/%2 - %3.mp3").arg(i % 400).arg(r.artist.Text(), r.title.Text()));
  r.duration = 60000 + random() % 300000;
  r.size = 1000000 + random() % 9000000;
  return r;
}

// A ".dfs" file of `records` generated records.
QString MakeCatalogueFile(const QTemporaryDir& dir, int records) {
  const QString path = dir.filePath(QString("base-%1.dfs").arg(records));
  std::mt19937 random(42);
  std::vector<CatalogueRecord> all;
  all.reserve(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) all.push_back(RandomRecord(random, i));
  WriteCatalogueFile(path, all);
  return path;
}

void BenchSearch(const QString& file) {
  Catalogue catalogue;
  catalogue.Load(file);  // the load prepares the upper-cased search texts
  const long long records = catalogue.Count();
  // The preparation alone: a new locale throws the prepared texts away and makes them again.
  double prepare[3];
  for (double& t : prepare) {
    const auto start = Clock::now();
    catalogue.SetLocale(QLocale::system());
    t = MsSince(start);
  }
  std::printf("preparing the search texts of %lld records (at load and after each change, %u threads): "
              "%.1f / %.1f / %.1f ms (target at most 150 ms for 1 000 000)\n",
              records, std::thread::hardware_concurrency(), prepare[0], prepare[1], prepare[2]);
  struct Query {
    const char* name;
    std::vector<std::pair<int, const char*>> fields;
  };
  const Query queries[] = {
      {"one field (artist \"night\")", {{Catalogue::FieldArtist, "night"}}},
      {"two fields (artist \"night\", year \"19\")", {{Catalogue::FieldArtist, "night"}, {Catalogue::FieldYear, "19"}}},
      {"one field, Cyrillic (title \"звезда\")", {{Catalogue::FieldTitle, "звезда"}}},
  };
  std::printf("search over %lld records (run 1 of the first query is the first search after loading)\n", records);
  double firstOne = 0;
  for (const Query& q : queries) {
    double times[2];
    for (double& t : times) {
      catalogue.Reset();
      for (const auto& [number, text] : q.fields) catalogue.SetSearchText(number, QString::fromUtf8(text));
      const auto start = Clock::now();
      catalogue.Search();
      t = MsSince(start);
    }
    if (firstOne == 0) firstOne = times[1];
    std::printf("  %-44s run 1 %8.1f ms   run 2 %7.2f ms   hits %lld   %.2f x one field\n", q.name, times[0], times[1],
                static_cast<long long>(catalogue.RowCount()), times[1] / firstOne);
  }
  // What memory alone allows: one plain substring scan, on one thread, over the same bytes as
  // the artist search reads (the upper-cased artists, each ended by a zero byte).
  std::string artists;
  for (qsizetype i = 0; i < catalogue.Count(); ++i) {
    artists += catalogue.Record(i).artist.Text().toUpper().toStdString();
    artists.push_back('\0');
  }
  const auto start = Clock::now();
  size_t found = 0;
  for (const char* at = artists.data(); at < artists.data() + artists.size(); ++found) {
    const void* hit = memmem(at, static_cast<size_t>(artists.data() + artists.size() - at), "NIGHT", 5);
    if (!hit) break;
    at = static_cast<const char*>(hit) + 5;
  }
  std::printf("  plain scan of the %.1f MB of artist texts for \"NIGHT\" on one thread: %.2f ms (%zu hits)\n",
              artists.size() / 1e6, MsSince(start), found);
}

// The save as it was first written: the whole catalogue copied into one buffer, then one
// atomic write of it (temporary file, fsync, rename). Kept here to compare the chunked save with.
bool SaveAsOneBuffer(const Catalogue& catalogue, const QString& path) {
  QByteArray data;
  data.resize(catalogue.Count() * kCatalogueRecordSize);
  for (qsizetype i = 0; i < catalogue.Count(); ++i) {
    auto* clean = reinterpret_cast<CatalogueRecord*>(data.data() + i * kCatalogueRecordSize);
    std::memcpy(static_cast<void*>(clean), &catalogue.Record(i), kCatalogueRecordSize);
    clean->ZeroUnusedBytes();
  }
  return WriteFileAtomic(path, data);
}

void BenchLoadSave(const QString& file, const QTemporaryDir& dir) {
  Catalogue catalogue;
  auto start = Clock::now();
  catalogue.Load(file);
  const double load = MsSince(start);
  const long long records = catalogue.Count();
  // The whole file read into one vector of records (the generator's way, and how the catalogue
  // first loaded before it made its entries), for comparison.
  double oneVector = 0;
  {
    std::vector<CatalogueRecord> all;
    start = Clock::now();
    ReadCatalogueFile(file, all);
    oneVector = MsSince(start);
  }
  std::printf("load of %lld records (%.0f MB), chunk by chunk into the entries: %.0f ms (%.2f of the 1000 ms "
              "target); the file read into one vector alone: %.0f ms (load / one vector %.2f)\n",
              records, records * 424.0 / 1e6, load, load / 1000, oneVector, load / oneVector);

  // The two ways in turn, three times each, so that both meet the same state of the disk.
  double chunked[3], oneBuffer[3];
  for (int run = 0; run < 3; ++run) {
    start = Clock::now();
    catalogue.Save(dir.filePath("copy.dfs"));
    chunked[run] = MsSince(start);
    start = Clock::now();
    SaveAsOneBuffer(catalogue, dir.filePath("copy-one-buffer.dfs"));
    oneBuffer[run] = MsSince(start);
  }
  // The same bytes written without any flush to disk, to show what the flush costs.
  QByteArray bytes;
  ReadWholeFile(dir.filePath("copy.dfs"), bytes);
  start = Clock::now();
  {
    QFile plain(dir.filePath("plain.dfs"));
    plain.open(QIODevice::WriteOnly);
    plain.write(bytes);
  }
  const double plainWrite = MsSince(start);
  bytes.clear();
  const auto best = [](const double (&t)[3]) { return std::min({t[0], t[1], t[2]}); };
  std::printf("save, chunked with early write-back (temporary file, fsync, rename): %.0f / %.0f / %.0f ms "
              "(best %.2f of the 1000 ms target)\n",
              chunked[0], chunked[1], chunked[2], best(chunked) / 1000);
  std::printf("save, one buffer of the whole catalogue, then one atomic write: %.0f / %.0f / %.0f ms "
              "(best chunked / best one buffer %.2f)\n",
              oneBuffer[0], oneBuffer[1], oneBuffer[2], best(chunked) / best(oneBuffer));
  std::printf("the same bytes written without fsync: %.0f ms (best chunked save / plain write %.1f)\n", plainWrite,
              best(chunked) / plainWrite);
}

// One short MP3 encoded by lame, copied with a different ID3v1 tag per file.
bool MakeScanFolder(const QString& folder, int files) {
  QDir().mkpath(folder);
  const QString wav = folder + "/../tone.wav";
  const QString mp3 = folder + "/../tone.mp3";
  if (QProcess::execute("sox", {"-n", "-r", "44100", "-c", "1", wav, "synth", "0.5", "sine", "440"}) != 0) return false;
  if (QProcess::execute("lame", {"--quiet", wav, mp3}) != 0) return false;
  QFile source(mp3);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray audio = source.readAll();
  for (int i = 0; i < files; ++i) {
    QByteArray tag(128, '\0');
    std::memcpy(tag.data(), "TAG", 3);
    const QByteArray title = QString("Title %1").arg(i).toUtf8();
    const QByteArray artist = QString("Artist %1").arg(i % 500).toUtf8();
    std::memcpy(tag.data() + 3, title.constData(), static_cast<size_t>(title.size()));
    std::memcpy(tag.data() + 33, artist.constData(), static_cast<size_t>(artist.size()));
    std::memcpy(tag.data() + 93, "2001", 4);
    tag[127] = static_cast<char>(i % 148);
    QFile out(QString("%1/%2/track%3.mp3").arg(folder).arg(i % 100).arg(i));
    QDir().mkpath(QString("%1/%2").arg(folder).arg(i % 100));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(audio + tag);
  }
  return true;
}

void BenchScan(int files) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("music");
  if (!MakeScanFolder(folder, files)) {
    std::printf("folder scan: skipped (sox or lame missing)\n");
    return;
  }
  for (const bool countTime : {false, true}) {
    Catalogue catalogue;
    catalogue.SetOptions({.countTime = countTime});
    const auto start = Clock::now();
    catalogue.AddFolder(folder);
    const double ms = MsSince(start);
    std::printf("AddFolder over %d tagged MP3 files, CountTime %d: %.0f ms   %.0f files/s   (%lld records, total %s)\n",
                files, countTime, ms, files / (ms / 1000), static_cast<long long>(catalogue.Count()),
                qPrintable(catalogue.TotalTimeText()));
  }
}

// The folder walk alone over `folders` empty folders (the already-walked check was once a list,
// which made 40 000 folders take 7.3 s).
void BenchFolderWalk(int folders) {
  QTemporaryDir dir;
  const QString root = dir.filePath("tree");
  for (int i = 0; i < folders; ++i) QDir().mkpath(QString("%1/%2/%3").arg(root).arg(i / 200).arg(i % 200));
  Catalogue catalogue;
  const auto start = Clock::now();
  catalogue.AddFolder(root);
  const double ms = MsSince(start);
  std::printf("AddFolder walk over %d folders: %.0f ms   %.0f folders/s\n", folders, ms, folders / (ms / 1000));
}

class QuietReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString& caption, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QuietReporter reporter;
  SetMessageReporter(&reporter);
  int records = 1000000;
  int files = 10000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--records") records = args[i + 1].toInt();
    if (args[i] == "--files") files = args[i + 1].toInt();
  }
  QTemporaryDir dir;
  BenchSearch(MakeCatalogueFile(dir, 15000));
  std::printf("  (target at most 5 ms)\n");
  const QString big = MakeCatalogueFile(dir, records);
  BenchSearch(big);
  std::printf("  (targets for 1 000 000: the first search at most 150 ms, a repeated two-field search at most 30 ms)\n");
  BenchLoadSave(big, dir);
  BenchScan(files);
  BenchFolderWalk(40000);
  SetMessageReporter(nullptr);
  return 0;
}
