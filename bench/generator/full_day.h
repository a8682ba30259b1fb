#pragma once
// The full-size station both generator benchmarks run on: 15 000 tracks of 2.5 to 6 minutes by
// 3 000 artists, hourly time signals, four advertisement blocks an hour, a rotation list and
// jingles, and the 24-hour day that uses them all.
#include <QDir>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>

#include "common/platform/report.h"
#include "database/catalogue/catalogue_file.h"
#include "generator/generator_template.h"

namespace bench_day {

class QuietReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString&, const QString&) override {}
};

inline void WriteList(const QString& path, const std::vector<std::pair<QByteArray, int>>& entries) {
  QByteArray text = "#EXTM3U\r\n";
  for (const auto& [file, seconds] : entries) text += "#EXTINF:" + QByteArray::number(seconds) + ",x\r\n" + file + "\r\n";
  QFile out(path);
  if (out.open(QIODevice::WriteOnly)) out.write(text);
}

// Catalogue record i of the station (any i: the million-record catalogue goes on the same way).
inline CatalogueRecord Record(int i) {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set("Artist " + QByteArray::number(i % 3000));
  r.title.Set("Title " + QByteArray::number(i));
  r.comment.Set(i % 3 ? "rock" : "pop");
  r.file.Set("/music/catalogue/track" + QByteArray::number(i) + ".mp3");
  r.duration = static_cast<uint32_t>(150000 + (i * 7919) % 210000);
  return r;
}

// Writes the 15 000-record catalogue to `cataloguePath` and the lists into `folder`; returns the
// day (no repeated artists off: each benchmark says what it adds).
inline GeneratorTemplate WriteStation(const QString& folder, const QString& cataloguePath) {
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < 15000; ++i) records.push_back(Record(i));
  WriteCatalogueFile(cataloguePath, records);

  std::vector<std::pair<QByteArray, int>> signalEntries, rotation, jingles;
  for (int h = 0; h < 24; ++h) signalEntries.emplace_back(QString::asprintf("/signals/%.2d signal.mp3", h).toUtf8(), 5);
  for (int i = 0; i < 20; ++i) rotation.emplace_back("/rotation/r" + QByteArray::number(i) + ".mp3", 200);
  for (int i = 0; i < 10; ++i) jingles.emplace_back("/jingles/j" + QByteArray::number(i) + ".mp3", 8);
  WriteList(folder + "signals.m3u", signalEntries);
  WriteList(folder + "rotation.m3u", rotation);
  WriteList(folder + "jingles.m3u", jingles);
  QDir(folder).mkdir("ads");
  GeneratorTemplate day;
  for (int h = 0; h < 24; ++h) {
    for (int quarter = 0; quarter < 4; ++quarter) {
      const QString path = folder + QString::asprintf("ads/%.2d-%.2d block.m3u", h, quarter * 15 + 7);
      WriteList(path, {{"/ads/spot1.mp3", 30}, {"/ads/spot2.mp3", 45}, {"/ads/spot3.mp3", 20}});
      day.adLists << path;
    }
  }
  day.step1Type = 2;
  day.trackCount = 0;
  day.startHour = 0;
  day.minutes = 1440;
  day.isStartTime = true;
  day.isRotation = true;
  day.rotationEvery = 4;
  day.rotationList = folder + "rotation.m3u";
  day.isJingles = true;
  day.jingleEvery = 3;
  day.jingleList = folder + "jingles.m3u";
  day.isClock = true;
  day.clockList = folder + "signals.m3u";
  day.isAds = true;
  return day;
}

}  // namespace bench_day
