// The statistics passes on fixtures that show the faults of the catalogue's texts, and the
// worker over a held catalogue.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

#include "database/catalogue/catalogue.h"
#include "database/operations/statistics.h"

namespace {

using namespace statistics;

// Lengths are in milliseconds and sizes in bytes; a zero in either stands for unknown.
void Add(Catalogue& c, const char* artist, const char* year, const char* genre, uint32_t ms, uint32_t size,
         const char* file = "/m/x.mp3") {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set(artist);
  r.year.Set(year);
  r.genre.Set(genre);
  r.file.Set(file);
  r.duration = ms;
  r.size = size;
  c.Add(r);
}

TEST(Statistics, ArtistsYearsAndGenresOverUntidyTexts) {
  // Trimmed and compared without case, the seven texts hold two artists; the four blank ones do
  // not count.
  EXPECT_EQ(CountArtists({" abba", "ABBA ", "", "   ", "\t", "Beatles", "beatles"}), 2);
  EXPECT_EQ(CountArtists({}), 0);
  EXPECT_EQ(MostFrequent({"rock", "rock", "rock", "pop", "pop"}), "rock");
  // Equal counts: the one that sorts first; empty texts never win, wherever they sort.
  EXPECT_EQ(MostFrequent({"2001", "1999", "2001", "1999", " ", " ", " ", "\x01"}), "1999");
  EXPECT_EQ(MostFrequent({"", "  "}), "<unknown>");
}

TEST(Statistics, LengthsSizesAndTypes) {
  Catalogue c;
  Add(c, "A", "1999", "Rock", 61000, 2048, "/m/a.mp3");
  Add(c, "B", "1999", "rock", 0, 0, "/m/b.OGG");        // unknown length and size
  Add(c, "C", "2001", "ROCK", 3599999, 4294967295u, "/m/c.wav");
  Add(c, "D", "2001", "Pop", 125000, 1024, "/m/d.flac");
  const Lengths lengths = LengthPass(c);
  // The " *" appears because one row has no length. That row is left out, or the shortest would be
  // 0.
  EXPECT_EQ(lengths.shortest, "61 sec (01:01 min) *");
  // 3,599,999 ms is cut to whole seconds; rounding would give 3600.
  EXPECT_EQ(lengths.longest, "3599 sec (59:59 min) *");
  EXPECT_EQ(lengths.average, "1261 sec (21:01 min) *");  // (61 + 3599 + 125) / 3
  EXPECT_EQ(lengths.shortestIndex, 0);
  EXPECT_EQ(lengths.longestIndex, 2);
  const Sizes sizes = SizePass(c);
  // The counts add up to 3 for 4 rows, since flac belongs to none of the four types.
  EXPECT_EQ(sizes.typeCounts, (std::array<double, 4>{1, 1, 0, 1}));
  EXPECT_EQ(sizes.totalBytes, 2048ull + 4294967295ull + 1024ull);  // no 32-bit wrap
  EXPECT_TRUE(sizes.approximate);
  // 4,294,970,367 bytes are one byte short of 4,194,307 KB, so the figure is rounded, not cut.
  EXPECT_EQ(SizeText(sizes, QLocale(QLocale::English)), "4,194,307 KB (4.00 GB) +");
  EXPECT_EQ(LegendText("MP3", Share(1, c.Count())), "MP3: 25.000%");
}

TEST(Statistics, EmptyCatalogue) {
  Catalogue c;
  const Lengths lengths = LengthPass(c);
  EXPECT_EQ(lengths.shortest, "0 sec (00:00 min)");
  EXPECT_EQ(lengths.average, "0 sec (00:00 min)");
  EXPECT_EQ(lengths.shortestIndex, -1);
  EXPECT_EQ(SizeText(SizePass(c), QLocale(QLocale::English)), "0 KB (0.00 GB) +");
  // No rows means a division by zero unless Share handles it.
  EXPECT_EQ(Share(0, 0), 0.0);
}

TEST(Statistics, WorkerReportsEveryPassThroughQueuedSignals) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  // A process may have only one application object, so an existing one is used. argc and argv are
  // declared earlier because they must outlive it.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  Catalogue c;
  Add(c, " abba", "1999", "Rock", 61000, 2048);
  Add(c, "ABBA ", "1999", "rock", 62000, 2048);
  Add(c, "", "2001", "ROCK", 63000, 2048, "/m/c.wma");
  // The hold lasts from before the start until after wait(), so it covers the whole time the
  // thread reads the catalogue.
  ASSERT_TRUE(c.Hold());
  TStatThrd worker(c, QLocale(QLocale::English));
  QString shortest, genre, artists, size;
  QByteArray longestRecord;
  QObject receiver;
  // The receiver lives in the test's thread, so the slots run inside processEvents and can write
  // the local variables without a lock.
  QObject::connect(&worker, &TStatThrd::lengthsReady, &receiver,
                   [&](const QString& s, const QString&, const QString&, const QByteArray&, const QByteArray& l) {
                     shortest = s;
                     longestRecord = l;
                   });
  QObject::connect(&worker, &TStatThrd::textsReady, &receiver,
                   [&](const QString&, const QString& g, const QString& a) { genre = g, artists = a; });
  QObject::connect(&worker, &TStatThrd::sizesReady, &receiver,
                   [&](const QString& s, double, double, double, double) { size = s; });
  bool finished = false;
  QObject::connect(&worker, &QThread::finished, &receiver, [&] { finished = true; });
  worker.start();
  QElapsedTimer clock;
  clock.start();
  while (!finished && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Also needed when the loop ended on its 10-second limit: a QThread must not be destroyed while
  // it runs.
  worker.wait();
  c.Release();
  ASSERT_TRUE(finished);
  EXPECT_EQ(shortest, "61 sec (01:01 min)");
  EXPECT_EQ(genre, "rock");
  EXPECT_EQ(artists, "1");  // " abba" and "ABBA "; the empty artist is not one
  EXPECT_EQ(size, "6 KB (0.00 GB)");
  // The size must match before the bytes are read as a record in the last check.
  ASSERT_EQ(longestRecord.size(), kCatalogueRecordSize);
  EXPECT_EQ(reinterpret_cast<const CatalogueRecord*>(longestRecord.constData())->duration, 63000u);
}

}  // namespace
