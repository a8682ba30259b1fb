// Figures of Base and of the player's search through it:
//   - the window over N records (default 1 000 000): construction with the load to the first
//     paint of the list, a sort by each column to the repaint, a quick-search keystroke to the
//     repaint (targets: 300 ms, 1.5 s, 150 ms);
//   - the statistics worker over the same catalogue (target 3 s);
//   - the player's search round trip (request, the hidden database's search, the answer read
//     from the block) with 15 000 and N records and 10 and 15 000 hits (targets 50 ms, 250 ms).
// Prints the times; asserts nothing. Usage: bench_base [--records N] [--write FOLDER] (--write only
// writes the catalogue "base-N.dfs" into FOLDER, for trying Base with it).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "database/app/base_window.h"
#include "database/catalogue/catalogue_file.h"
#include "database/operations/statistics.h"
#include "player/frame/search_database.h"

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

class Quiet : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString&, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
  bool AskYesNo(const QString&, const QString&, bool) override { return true; }
};

const char* const kWords[] = {"Love", "Night", "Dance", "Heart", "Blue", "Rain", "Fire", "Summer", "Moon", "Road",
                              "Любовь", "Ночь", "Звезда", "Город", "Море", "Ветер"};

// Records 0..14999 have the artist "Many <i>"; ten of them the title "Rare <i>".
QString MakeBase(const QString& folder, int records) {
  std::mt19937 random(7);
  auto word = [&] { return QString::fromUtf8(kWords[random() % std::size(kWords)]); };
  std::vector<CatalogueRecord> all(static_cast<size_t>(records));
  for (int i = 0; i < records; ++i) {
    CatalogueRecord& r = all[static_cast<size_t>(i)];
    r.Clear();
    r.artist.SetText(i < 15000 ? QString("Many %1").arg(i) : word() + " " + word() + QString(" %1").arg(i % 3000));
    r.title.SetText(i % 1500 == 0 && i < 15000 ? QString("Rare %1").arg(i) : word() + " " + word() + " " + word());
    r.album.SetText(word() + " Album");
    r.year.SetText(QString::number(1960 + random() % 65));
    r.genre.SetText(random() % 2 ? "Pop" : "Rock");
    const char* ext[] = {".mp3", ".ogg", ".wav", ".wma"};
    r.file.SetText(QString("/srv/music/%1/%2 - %3%4").arg(i % 400).arg(r.artist.Text(), r.title.Text(), ext[i % 4]));
    r.duration = 60000 + random() % 300000;
    r.size = 1000000 + random() % 9000000;
  }
  const QString path = folder + QString("/base-%1.dfs").arg(records);
  WriteCatalogueFile(path, all);
  return path;
}

void Paint(TBase_main_window& window) {
  window.List()->viewport()->repaint();
  QCoreApplication::processEvents();
}

void WindowFigures(const QString& base, int records) {
  {
    // The catalogue's own share of the first paint (reading the file), then the search texts it
    // prepares meanwhile on worker threads, and sorts without the window (the second sort by a
    // column reuses its collation ranks).
    Catalogue alone;
    const auto t = Clock::now();
    alone.Load(base);
    std::printf("catalogue Load alone, %d records: %8.1f ms\n", records, MsSince(t));
    (void)alone.SearchTextsReady();
    std::printf("catalogue search texts ready %8.1f ms after the load began\n", MsSince(t));
    for (int column : {Catalogue::ColTime, Catalogue::ColArtist, Catalogue::ColArtist, Catalogue::ColFile}) {
      const auto s = Clock::now();
      alone.Sort(column);
      std::printf("catalogue Sort(%d) alone: %8.1f ms\n", column, MsSince(s));
    }
  }
  const auto start = Clock::now();
  TBase_main_window window(ParseBaseCommandLine({base}));
  window.resize(1100, 700);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  Paint(window);
  std::printf("window, %d records: load to first paint %8.1f ms (target 300)\n", records, MsSince(start));

  double worst = 0;
  for (int column = Catalogue::ColArtist; column <= Catalogue::ColFile; ++column) {
    const auto t = Clock::now();
    window.List()->horizontalHeader()->sectionClicked(column);
    Paint(window);
    const double ms = MsSince(t);
    worst = std::max(worst, ms);
    std::printf("  sort by column %d to repaint %8.1f ms\n", column, ms);
  }
  std::printf("window: slowest sort %8.1f ms (target 1500)\n", worst);

  QLineEdit* artist = window.SearchEdit(Catalogue::FieldArtist);
  artist->setFocus();
  const char* keys = "love";
  for (const char* k = keys; *k; ++k) {
    const auto t = Clock::now();
    QTest::keyClick(artist, *k);
    Paint(window);
    std::printf("  search keystroke '%c' to repaint %8.1f ms, %lld rows\n", *k, MsSince(t),
                static_cast<long long>(window.Base().RowCount()));
  }

  // Statistics over the whole catalogue (reset first: it reads List2 anyway).
  window.ResetCommand();
  window.Base().Hold();
  TStatThrd worker(window.Base(), QLocale());
  const auto t = Clock::now();
  worker.start();
  worker.wait();
  std::printf("statistics, %d records: %8.1f ms (target 3000)\n", records, MsSince(t));
  window.Base().Release();
  window.close();
}

void RoundTrips(const QString& base, int records) {
  ipc::MessageBus bus;
  SearchDatabaseClient client(bus);
  client.SetProgramName(QStringLiteral(VALMORA_BASE_PROGRAM));
  const ipc::WindowHandle player = bus.RegisterWindow(kPlayerWindowClass, "Valmora bench", [&](uint32_t m, int64_t w, int64_t l) -> int64_t {
    if (m == UM_PING) return kPlayerPingAnswer;
    if (m == UM_SEARCH) return client.OnSearchAnswer(w, l);
    return 0;
  });
  client.SetPlayerWindow(player);
  const auto start = Clock::now();
  client.Start(base);
  QElapsedTimer wait;
  wait.start();
  while (!client.Attached() && client.Starting() && wait.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!client.Attached()) {
    std::printf("round trip, %d records: the database did not attach\n", records);
    return;
  }
  std::printf("round trip, %d records: start to attached %8.1f ms\n", records, MsSince(start));
  const struct {
    int field;
    const char* text;
  } queries[] = {{0, "rare"}, {1, "many"}};
  for (const auto& q : queries) {
    double best = 1e9, total = 0;
    const int runs = 20;
    for (int i = 0; i < runs; ++i) {
      const auto t = Clock::now();
      client.Search(q.field, QString::fromLatin1(q.text));
      const double ms = MsSince(t);
      best = std::min(best, ms);
      total += ms;
    }
    std::printf("  %5lld hits: mean %7.2f ms, best %7.2f ms (target %s)\n", static_cast<long long>(client.Results().size()),
                total / runs, best, client.Results().size() > 100 ? "250" : "50");
  }
  client.Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int records = 1000000;
  QString writeOnly;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--records") records = std::max(15000, QByteArray(argv[i + 1]).toInt());
    if (QByteArray(argv[i]) == "--write") writeOnly = QString::fromLocal8Bit(argv[i + 1]);
  }
  if (!writeOnly.isEmpty()) {
    // Only the catalogue, into an existing folder, for trying Base by hand.
    std::printf("%s\n", qPrintable(MakeBase(writeOnly, records)));
    return 0;
  }
  QTemporaryDir station;
  SetProgramFolder(station.path() + "/");
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  qputenv("VALMORA_STATION", station.path().toLocal8Bit());
  Quiet quiet;
  SetMessageReporter(&quiet);
  QDir().mkpath(station.path() + "/Database");

  const auto make = Clock::now();
  const QString big = MakeBase(station.path() + "/Database", records);
  const QString small = MakeBase(station.path() + "/Database", 15000);
  std::printf("fixtures made in %.0f ms\n", MsSince(make));
  WindowFigures(big, records);
  RoundTrips(small, 15000);
  RoundTrips(big, records);
  return 0;
}
