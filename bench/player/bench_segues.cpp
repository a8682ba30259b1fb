// Segue onset error over an hour of air rendered through the sequencer: 200 segues of tracks of
// 20 to 22 s (every fifth at 48 kHz), for each crossfade setting, with the decks' scheduled cues
// (the notifications placed on their point's sample) and without them (the point heard at the
// watcher tick after it, as before). Each deck is heard on its own channel and every track is a
// constant, so each next track's first sample is read off the rendered air and compared with the
// point its predecessor's start, its length and the table set. Prints the distribution (target: maximum at
// most 1 ms). Usage: bench_segues
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/platform/program_folder.h"
#include "common/testsupport/testsupport.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 201;  // 200 segues

struct TrackFile {
  QString path;
  double seconds;
  int rate;
};

// The onsets of an hour: the first sample of each track after the first, in device frames, and
// what the table says it should be.
struct Result {
  std::vector<double> errorMs;
  double renderSeconds = 0;
};

Result RenderHour(const std::vector<TrackFile>& files, const CrossfadeEntry& music, bool scheduled) {
  PlaylistModel main(PlaylistModel::Kind::Main);
  for (int i = 0; i < kTracks; ++i) main.AppendRow(MakeFileRow(files[static_cast<size_t>(i) % files.size()].path));
  SequencerHooks hooks;
  Result result;
  {
    PlaybackSequencer seq(main, &hooks);
    seq.InitDevices(1, false, SilenceThresholdFromSetting(50));
    seq.Crossfade().entry[kKindMusic] = music;
    seq.Deck(0).SetPan(-100);
    seq.Deck(1).SetPan(100);
    for (int d = 0; d < 2; ++d) seq.Deck(d).scheduleCues = scheduled;

    // Each next track should start its predecessor's length less the mix point (in device
    // frames) after the predecessor's own first sample; a fade-in's first sample is 0, so the
    // first one heard is one frame later.
    std::vector<int64_t> span;
    for (int i = 0; i < kTracks; ++i) {
      const TrackFile& f = files[static_cast<size_t>(i) % files.size()];
      const double before = music.mixOn ? music.mixPoint : 0.0;
      const double frames = std::llround(f.seconds * f.rate) - std::llround(before * f.rate);
      span.push_back(static_cast<int64_t>(std::llround(frames * kRate / f.rate)));
    }
    std::vector<int64_t> onsets;
    float last[2] = {0, 0};
    std::vector<float> block(static_cast<size_t>(kRate / 20) * 2);
    main.SelectOnly(0);
    const auto began = std::chrono::steady_clock::now();
    seq.PlaySelected();
    while (!seq.Idle()) {
      const int64_t at = audio::RenderedFrames();
      audio::Render(kRate / 20, block.data());
      for (int f = 0; f < kRate / 20; ++f) {
        for (int c = 0; c < 2; ++c) {
          const float x = block[static_cast<size_t>(2 * f + c)];
          if (last[c] == 0.0f && x != 0.0f) onsets.push_back(at + f);
          last[c] = x;
        }
      }
      seq.TickDecks();
    }
    result.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    for (size_t i = 1; i < onsets.size() && i < span.size(); ++i)
      result.errorMs.push_back(static_cast<double>(onsets[i] - onsets[i - 1] - span[i - 1]) * 1000.0 / kRate);
  }
  audio::FreeAll();
  return result;
}

void Print(const char* setting, const char* mode, Result r) {
  std::vector<double> magnitude;
  for (double e : r.errorMs) magnitude.push_back(std::fabs(e));
  std::sort(magnitude.begin(), magnitude.end());
  std::sort(r.errorMs.begin(), r.errorMs.end());
  const auto pick = [&](double q) { return magnitude.empty() ? 0 : magnitude[static_cast<size_t>(q * (magnitude.size() - 1))]; };
  const int within = static_cast<int>(std::count_if(magnitude.begin(), magnitude.end(), [](double m) { return m <= 1.0; }));
  std::printf("  %-34s %-10s segues %3zu  |error| ms: median %6.2f  p90 %6.2f  p99 %6.2f  max %6.2f  "
              "(signed %+.2f .. %+.2f)  within 1 ms %3d   target max <= 1 ms   render %.1f s\n",
              setting, mode, magnitude.size(), pick(0.5), pick(0.9), pick(0.99), magnitude.empty() ? 0 : magnitude.back(),
              r.errorMs.empty() ? 0 : r.errorMs.front(), r.errorMs.empty() ? 0 : r.errorMs.back(), within, r.renderSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  SetProgramFolder(dir.path() + QStringLiteral("/"));
  audio::SetOfflineRendering(true);
  std::vector<TrackFile> files;
  for (int i = 0; i < 5; ++i) {
    const int rate = i == 4 ? 48000 : kRate;
    const double seconds = 20.0 + 0.437 * i;  // never on a tick boundary
    const QString path = dir.filePath(QStringLiteral("t%1.wav").arg(i));
    testsupport::WriteWav(path, std::vector<float>(static_cast<size_t>(std::llround(seconds * rate)) * 2, 0.2f + 0.1f * i),
                          rate, 2, false);
    files.push_back({path, seconds, rate});
  }
  std::printf("== Segue onset error: 200 segues of an hour rendered through the sequencer ==\n");
  const struct {
    const char* name;
    CrossfadeEntry music;
  } settings[] = {
      {"mix 3.0 / fade 2.0 / fade-in 1.5", {3.0f, 2.0f, 1.5f, true, true, true}},
      {"mix 3.0 only", {3.0f, 0, 0, true, false, false}},
      {"all points off (gapless)", {}},
  };
  for (const auto& s : settings) {
    Print(s.name, "scheduled", RenderHour(files, s.music, true));
    Print(s.name, "at ticks", RenderHour(files, s.music, false));
  }
  return 0;
}
