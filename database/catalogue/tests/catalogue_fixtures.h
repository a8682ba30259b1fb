/*
 * Lets a test drive a Catalogue without real tags, a window or real time. A test fills the public
 * maps and callbacks, hands the fakes to the catalogue, runs an operation and then reads what the
 * fakes recorded. Everything in the track source is keyed by bare file name, so files of one name
 * in different folders share an entry.
 */
#pragma once
// Small helpers of the catalogue tests: records made from texts, a fake tag and length source,
// a progress window that records what it was shown, a clock the test moves.
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "common/tags/file_info.h"
#include "database/catalogue/catalogue.h"

namespace cataloguetest {

// With no `file` the path is built from the texts as given, so "Abba" and "Waterloo" give
// "/music/Abba - Waterloo.mp3". Fields without a parameter stay as Clear() leaves them.
inline CatalogueRecord MakeRecord(const QString& artist, const QString& title, uint32_t durationMs = 0,
                                  const QString& file = QString(), const QString& year = QString()) {
  CatalogueRecord r;
  r.Clear();
  r.artist.SetText(artist);
  r.title.SetText(title);
  r.year.SetText(year);
  r.file.SetText(file.isEmpty() ? "/music/" + artist + " - " + title + ".mp3" : file);
  r.duration = durationMs;
  return r;
}

// Goes through Row(), so it follows the filter; SavedArtists goes through Record() and sees the
// whole catalogue.
inline QStringList Artists(const Catalogue& c) {
  QStringList out;
  for (qsizetype i = 0; i < c.RowCount(); ++i) out << c.Row(i).artist.Text();
  return out;
}

inline QStringList SavedArtists(const Catalogue& c) {
  QStringList out;
  for (qsizetype i = 0; i < c.Count(); ++i) out << c.Record(i).artist.Text();
  return out;
}

// Tags, read errors and lengths by file name; files it does not know have no tag.
class FakeTrackInfo : public TrackInfoSource {
 public:
  // Tests fill this by position in braces, so the order of the members matters.
  struct Tag {
    QByteArray title, artist, album, year, comment, genre;
  };
  std::map<QString, Tag> tags;
  std::set<QString> unreadable;
  std::map<QString, uint32_t> lengths;
  std::set<QString> lengthThrows;
  QStringList measured;

  // Both failures return false; only a filled `ioError` tells an unreadable file from one without
  // a tag.
  bool ReadTag(const QString& path, TagRecord& record, QString* ioError) override {
    const QString name = QFileInfo(path).fileName();
    if (unreadable.count(name)) {
      *ioError = QStringLiteral("Permission denied");
      return false;
    }
    const auto it = tags.find(name);
    if (it == tags.end()) return false;
    record = EmptyTagRecord();
    std::memcpy(record.marker, "TAG", 3);
    Put(record.title, it->second.title);
    Put(record.artist, it->second.artist);
    Put(record.album, it->second.album);
    Put(record.year, it->second.year);
    Put(record.comment, it->second.comment);
    record.genreLength = static_cast<uint8_t>(it->second.genre.size());
    Put(record.genre, it->second.genre);
    return true;
  }
  uint32_t LengthMs(const QString& path) override {
    const QString name = QFileInfo(path).fileName();
    // Noted before the throw, so a failed measurement counts as an attempt too.
    measured << name;
    if (lengthThrows.count(name)) throw std::runtime_error("decoder failed");
    const auto it = lengths.find(name);
    return it == lengths.end() ? 0 : it->second;
  }
  // Splits at the first " - ": "Queen - Bohemian Rhapsody.mp3" gives "Queen" and "Bohemian
  // Rhapsody". Without one the whole name becomes the artist.
  void ParseName(const QString& path, QByteArray& artist, QByteArray& title) override {
    const QString base = QFileInfo(path).completeBaseName();
    const qsizetype dash = base.indexOf(" - ");
    artist = (dash < 0 ? base : base.left(dash)).toUtf8();
    title = dash < 0 ? QByteArray() : base.mid(dash + 3).toUtf8();
  }

 private:
  // A text of N bytes or more fills the field and leaves no closing zero.
  template <size_t N>
  static void Put(char (&field)[N], const QByteArray& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.constData(), std::min<size_t>(N, static_cast<size_t>(text.size())));
  }
};

// Records what the window would show; `onPump` and `onFolder` let a test press "Отмена".
class FakeProgress : public CatalogueProgress {
 public:
  QStringList phases;
  QStringList folders;
  // Holds the values of ProgressPercent and GaugePercent in one sequence.
  std::vector<int> percents;
  int pumps = 0;
  int opened = 0;
  int closed = 0;
  std::function<void()> onPump;
  std::function<void(const QString&, qsizetype)> onFolder;
  std::function<void(int)> onGauge;

  void ProgressOpened(const QString& title) override {
    ++opened;
    phases << "title:" + title;
  }
  void ProgressPhase(const QString& phase, bool) override { phases << phase; }
  void ProgressFolder(const QString& folder, qsizetype collected) override {
    folders << folder;
    if (onFolder) onFolder(folder, collected);
  }
  void ProgressPercent(int percent) override { percents.push_back(percent); }
  void ProgressClosed() override { ++closed; }
  void GaugePercent(int percent) override {
    percents.push_back(percent);
    if (onGauge) onGauge(percent);
  }
  void ProcessEvents() override {
    ++pumps;
    if (onPump) onPump();
  }
};

// A clock that moves `step` ms at every reading.
struct SteppingClock {
  int64_t now = 0;
  int64_t step = 0;
  std::function<int64_t()> Function() {
    // Captures `this`: the clock must stay in place while the function is in use, and a later
    // change of `step` takes effect at once.
    return [this] { return now += step; };
  }
};

}  // namespace cataloguetest
