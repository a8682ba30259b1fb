#pragma once
// Small catalogues and lists built by the generator tests.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue_file.h"
#include "generator/playlist_generator.h"

namespace generator_test {

inline CatalogueRecord Track(const QByteArray& artist, const QByteArray& title, const QByteArray& file,
                             uint32_t ms, const QByteArray& comment = {}) {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set(artist);
  r.title.Set(title);
  r.file.Set(file);
  r.comment.Set(comment);
  r.duration = ms;
  return r;
}

// `count` tracks of `ms` each, "/music/tN.mp3", artist "Artist N".
inline std::vector<CatalogueRecord> Tracks(int count, uint32_t ms) {
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < count; ++i)
    records.push_back(Track("Artist " + QByteArray::number(i), "Song", "/music/t" + QByteArray::number(i) + ".mp3", ms));
  return records;
}

inline void WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Lines of a text file without their CR LF.
inline QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The path lines of a generated list.
inline QStringList Paths(const QString& m3u) {
  QStringList paths;
  for (const QString& line : Lines(m3u))
    if (!line.startsWith('#')) paths << line;
  return paths;
}

// A folder with a catalogue file, an output path, a log path and a generator on a fixed seed.
class GeneratorFixture : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir.path() + "/" + name; }
  void SetCatalogue(const std::vector<CatalogueRecord>& records) {
    ASSERT_TRUE(WriteCatalogueFile(Path("base.dfs"), records));
    ASSERT_TRUE(generator.LoadCatalogue(Path("base.dfs")));
  }
  GenerationResult Run(const GeneratorTemplate& t) { return generator.Generate(out, t, options); }
  // Options under which a stretch is filled without random early ends or special selection.
  static GeneratorOptions PlainFill() {
    GeneratorOptions o;
    o.minTime = 0;
    o.findTime = 0;
    return o;
  }
  static GeneratorTemplate TimeTemplate(int startHour, int minutes) {
    GeneratorTemplate t;
    t.step1Type = 2;
    t.trackCount = 0;
    t.startHour = startHour;
    t.minutes = minutes;
    t.isStartTime = true;
    return t;
  }

  QTemporaryDir dir;
  testsupport::CapturedMessages messages;
  GeneratorRandom random{12345u};
  PlaylistGenerator generator{random};
  GeneratorOptions options;
  QString out = Path("Stack.m3u");
  QString log = Path("Playlist Generator Log.txt");
};

}  // namespace generator_test
