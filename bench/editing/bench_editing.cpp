// Figures of the playlist editing commands, printed side by side with their targets:
//  - AddDir of 10 000 tagged MP3 files in 100 folders, warm cache, tags and lengths read, the
//    progress window's steps letting events run (target at least 2 000 files/s), beside the same
//    files read one after the other on the UI thread;
//  - loading a 10 000-row M3U file whose files exist (tags and lengths read) and one whose files
//    are missing (the "#EXTINF:" texts stand in), and saving 10 000 rows (target 300 ms each).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "common/platform/program_folder.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/playback/playlist_editor.h"
#include "player/playback/playlist_files.h"
#include "player/playback/row_factory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Line(const char* what, double value, const char* unit, double target, bool higherIsBetter) {
  if (target > 0)
    std::printf("%-62s %10.1f %-7s target %s %7.1f   ratio %.2f\n", what, value, unit, higherIsBetter ? ">=" : "<=",
                target, higherIsBetter ? value / target : target / value);
  else
    std::printf("%-62s %10.1f %s\n", what, value, unit);
}

class PumpingHost : public PlaylistEditorHost {
 public:
  void ProgressStep(int, const QString&) override { QCoreApplication::processEvents(); }
};

QByteArray Id3v1(int i) {
  QByteArray tag(128, '\0');
  tag.replace(0, 3, "TAG");
  const QByteArray title = "Title " + QByteArray::number(i);
  const QByteArray artist = "Artist " + QByteArray::number(i % 700);
  tag.replace(3, title.size(), title);
  tag.replace(33, artist.size(), artist);
  tag[127] = 17;
  return tag;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path() + QStringLiteral("/"));
  const int kFiles = 10000;

  // One short encoded track, copied with a tag of its own for every file.
  const QString wav = dir.filePath(QStringLiteral("tone.wav"));
  const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
  testsupport::WriteWav(wav, testsupport::MakeTone({{1.0, 440, 0.3}}, 44100, 2), 44100, 2);
  if (!testsupport::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, mp3})) {
    std::fprintf(stderr, "lame is needed for the MP3 files\n");
    return 1;
  }
  QFile in(mp3);
  in.open(QIODevice::ReadOnly);
  const QByteArray audio = in.readAll();
  const QString tree = dir.filePath(QStringLiteral("music"));
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    const QString folder = tree + QStringLiteral("/%1").arg(i / 100, 3, 10, QLatin1Char('0'));
    if (i % 100 == 0) QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/track%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(audio + Id3v1(i));
    paths << path;
  }
  std::printf("%d MP3 files of %lld bytes (1 s, 128 kbit/s, ID3v1)\n", kFiles, static_cast<long long>(audio.size() + 128));

  PumpingHost host;
  PlaylistModel main(PlaylistModel::Kind::Main), temp(PlaylistModel::Kind::Temp);
  PlaylistEditor editor(main, temp, &host);
  editor.AddDir(main, tree);  // warms the cache
  main.Clear();
  auto t0 = Clock::now();
  editor.AddDir(main, tree);
  auto t1 = Clock::now();
  const double addDirMs = Ms(t0, t1);
  Line("AddDir, 10 000 tagged MP3 files (files/s)", kFiles * 1000.0 / addDirMs, "files/s", 2000, true);

  t0 = Clock::now();
  int named = 0;
  for (const QString& p : paths) {
    const TVirtualItem row = MakeFileRow(p, ReadTrackInfoQuietly(p), kImagePlain);
    named += row.DisplayName().isEmpty() ? 0 : 1;
  }
  t1 = Clock::now();
  Line("  the same files read one by one on the UI thread (files/s)", kFiles * 1000.0 / Ms(t0, t1), "files/s", 0, true);
  std::printf("  rows: %d, first \"%s\" %s\n", main.Count(), qPrintable(main.Row(0).DisplayName()), qPrintable(main.Row(0).Duration()));

  // --- M3U files ---
  const QString saved = dir.filePath(QStringLiteral("saved.m3u"));
  double saveMs = 1e9;
  for (int run = 0; run < 3; ++run) {
    t0 = Clock::now();
    SavePlaylist(main, saved);
    t1 = Clock::now();
    saveMs = std::min(saveMs, Ms(t0, t1));
  }
  Line("Save, 10 000 rows (ms, best of 3)", saveMs, "ms", 300, false);

  double loadMs = 1e9;
  for (int run = 0; run < 3; ++run) {
    PlaylistModel list(PlaylistModel::Kind::Main);
    t0 = Clock::now();
    LoadPlaylistIntoList(list, saved, -1, kImagePlain);
    t1 = Clock::now();
    loadMs = std::min(loadMs, Ms(t0, t1));
  }
  Line("Load, 10 000 rows, files present: tags and lengths (ms)", loadMs, "ms", 300, false);

  QList<M3uEntry> missing = ReadM3u(saved);
  for (M3uEntry& e : missing) e.path.replace(tree, dir.filePath(QStringLiteral("gone")));
  const QString gone = dir.filePath(QStringLiteral("gone.m3u"));
  WriteM3u(gone, missing);
  double goneMs = 1e9;
  for (int run = 0; run < 3; ++run) {
    PlaylistModel list(PlaylistModel::Kind::Main);
    t0 = Clock::now();
    LoadPlaylistIntoList(list, gone, -1, kImagePlain);
    t1 = Clock::now();
    goneMs = std::min(goneMs, Ms(t0, t1));
  }
  Line("Load, 10 000 rows, files missing: \"#EXTINF:\" texts (ms)", goneMs, "ms", 300, false);
  return 0;
}
