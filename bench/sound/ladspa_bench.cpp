// A LADSPA chain on deck A per minute of air: seconds of processing to render three minutes of a
// deck on the offline device, plain and with an echo (tap_stereo_echo) and a compressor (swh
// sc4) as DSPs of its output stream, best of three runs each, and the ratio. Figures are
// printed, never asserted; plug-ins that are not installed are reported and skipped.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/engine/audio_engine.h"
#include "common/testsupport/testsupport.h"
#include "player/sound/ladspa_plugin.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMinutes = 3.0;

struct Stage {
  ladspa_host::LadspaLibrary library;
  ladspa_host::PluginInfo info;
  ladspa_host::LadspaProcessor processor;
  std::vector<float> values;  // the input controls (empty: the defaults)
};

std::unique_ptr<Stage> Load(const char* file, const char* label) {
  auto stage = std::make_unique<Stage>();
  QString error;
  if (!stage->library.Open(QStringLiteral("/usr/lib/ladspa/") + file, &error)) return nullptr;
  for (int i = 0; i < stage->library.Count(); ++i) {
    ladspa_host::PluginInfo info = ladspa_host::DescribePlugin(stage->library.Descriptor(i), i);
    if (info.label == label) {
      stage->info = info;
      return stage;
    }
  }
  return nullptr;
}

void RunStage(audio::Dsp, audio::Stream, float* samples, int frames, int, int, void* user) {
  static_cast<Stage*>(user)->processor.Process(samples, frames);
}

double RenderSeconds(const QString& file, const std::vector<Stage*>& chain) {
  audio::SetOfflineRendering(true);
  audio::DeviceInit(1, kRate);
  double seconds = 0;
  {
    TAudioEngine deck(nullptr);
    deck.Play(file, true);
    for (Stage* s : chain) {
      s->processor.Prepare(s->library.Descriptor(s->info.index), s->info, kRate, 2, s->values, nullptr);
      audio::SetDsp(deck.GetOutputHandle(), &RunStage, s, 49);
    }
    deck.Resume();
    std::vector<float> block(size_t(kRate / 20) * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < int(kMinutes * 60 * 20); ++step) {
      audio::Render(kRate / 20, block.data());
      deck.WatcherTick();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  audio::FreeAll();
  for (Stage* s : chain) s->processor.Release();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString wav = dir.filePath("music.wav");
  std::vector<testsupport::ToneSegment> music;
  for (int i = 0; i < int(kMinutes * 60); ++i) music.push_back({1.0, 110.0 * (1 + i % 7), 0.2 + 0.1 * (i % 5)});
  testsupport::WriteWav(wav, testsupport::MakeTone(music, kRate, 2), kRate, 2);

  std::unique_ptr<Stage> echo = Load("tap_echo.so", "tap_stereo_echo");
  std::unique_ptr<Stage> compressor = Load("sc4_1882.so", "sc4");
  if (!echo || !compressor) {
    std::printf("bench_ladspa: tap-plugins or swh-plugins not installed; nothing measured\n");
    return 0;
  }
  // Echo at its defaults (100 ms); the compressor working: -20 dB threshold, 1:4.
  compressor->values = {0.0f, 10.0f, 100.0f, -20.0f, 4.0f, 3.25f, 0.0f};
  const auto best = [&](const std::vector<Stage*>& chain) {
    double b = 1e9;
    for (int i = 0; i < 3; ++i) b = std::min(b, RenderSeconds(wav, chain));
    return b;
  };
  const double plain = best({});
  const double withEcho = best({echo.get()});
  const double withChain = best({echo.get(), compressor.get()});
  const double perMinute = 1.0 / kMinutes;
  std::printf("bench_ladspa: seconds of processing per minute of air (deck A, 44.1 kHz stereo, best of 3)\n");
  std::printf("  plain deck                     %.4f s\n", plain * perMinute);
  std::printf("  + tap_stereo_echo              %.4f s\n", withEcho * perMinute);
  std::printf("  + tap_stereo_echo + sc4        %.4f s  (x%.2f the plain deck, +%.4f s per minute)\n",
              withChain * perMinute, withChain / plain, (withChain - plain) * perMinute);
  return 0;
}
