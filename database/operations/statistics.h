#pragma once
// The statistics of the whole catalogue (List2): the passes of the statistics worker as plain
// functions, and the worker thread that runs them over a held catalogue.
//
// The passes are sound where the catalogue's texts are not: artists are compared trimmed and
// without regard to case (" abba" and "ABBA " are one artist), every empty text (spaces and
// control characters only) is dropped, not only those sorted to the front, sums are 64-bit, and
// a size of 0 (a file added singly, its size unknown) marks the total as approximate (" +"), as
// does an empty catalogue. Sizes of 4 GB and more are stored as their low 32 bits and cannot be
// told from a small file.
#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "database/catalogue/catalogue_record.h"

class Catalogue;

namespace statistics {

// "%d sec (%.2d:%.2d min)".
QString LengthText(uint64_t seconds);

struct Lengths {
  QString shortest, longest, average;
  qsizetype shortestIndex = -1;  // List2 positions; -1: none
  qsizetype longestIndex = -1;
};
// Pass 1 over whole seconds of the Durations.
Lengths LengthPass(const Catalogue& catalogue, const std::atomic<bool>* stop = nullptr);

// Passes 2 and 3: the text of the longest run of equal texts after sorting (ties: the one that
// sorts first); "<unknown>" when no text is left.
QString MostFrequent(QStringList texts);
// The same over texts already counted.
QString MostFrequentOf(const QHash<QString, qsizetype>& counts);
// Pass 4: distinct artists, trimmed and without regard to case.
qsizetype CountArtists(const QStringList& artists);

// File types: 0 MP3, 1 WAV, 2 WMA, 3 Ogg; -1 for other extensions.
int FileType(const CatalogueRecord& record);
struct Sizes {
  std::array<double, 4> typeCounts{};
  uint64_t totalBytes = 0;
  bool approximate = false;
};
// Pass 5; `progress(i)` after each record (may be null).
Sizes SizePass(const Catalogue& catalogue, const std::atomic<bool>* stop = nullptr,
               const std::function<void(qsizetype)>& progress = nullptr);
// "%.0n KB (%.2f GB)" of the total, " +" when it is approximate.
QString SizeText(const Sizes& sizes, const QLocale& locale);
// A type's share of the catalogue in per cent (count 0 taken as 1), and its legend text.
double Share(double counter, qsizetype count);
QString LegendText(const QString& name, double share);
// "Track information" of a record.
QString TrackInformation(const CatalogueRecord& record);

}  // namespace statistics

// TStatThrd: the passes on a worker thread. The window holds the catalogue (Catalogue::Hold)
// before it starts the worker and releases it when `finished` arrives; the worker only reads
// records and reports through queued signals. Stop() ends it between records and passes.
class TStatThrd : public QThread {
  Q_OBJECT
 public:
  TStatThrd(const Catalogue& catalogue, const QLocale& locale, QObject* parent = nullptr);
  void Stop() { stop_ = true; }
  bool Stopped() const { return stop_; }

 signals:
  // The records are the 424 bytes of the shortest and longest (empty: none).
  void lengthsReady(const QString& shortest, const QString& longest, const QString& average,
                    const QByteArray& shortestRecord, const QByteArray& longestRecord);
  void textsReady(const QString& year, const QString& genre, const QString& artists);
  void sizeProgress(int percent);
  void sizesReady(const QString& fileSize, double mp3, double wav, double wma, double ogg);

 protected:
  void run() override;

 private:
  const Catalogue& catalogue_;
  QLocale locale_;
  std::atomic<bool> stop_{false};
};
