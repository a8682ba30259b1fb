// A deck rendering an MP3 on the offline device, with and without its sound processing, in one
// run: seconds of processing per minute of audio for the plain deck, the deck with the 12-band
// equalizer and AutoAmp on, and with every effect on, and the ratios between them. Figures are
// printed, never asserted.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/testsupport/testsupport.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMinutes = 3.0;

enum class Processing { None, FlatEqualizer, EqualizerOnly, EqualizerAndAutoAmp, Everything };

// Seconds of wall time to render the whole file on a fresh deck.
double RenderSeconds(const QString& file, Processing processing) {
  audio::SetOfflineRendering(true);
  audio::DeviceInit(1, kRate);
  SetDeckProcessingFactory(nullptr);
  if (processing != Processing::None) DeckSound::Install();
  double seconds = 0;
  {
    TAudioEngine deck(nullptr);
    // A flat equalizer is installed with every band at 0 dB: the identity, which costs nothing.
    if (processing != Processing::None && processing != Processing::FlatEqualizer)
      for (int band = 0; band < 12; ++band) deck.equalizerGains[size_t(band)] = band % 2 ? 3 : -2;
    deck.Play(file, true);
    deck.Resume();
    if (processing == Processing::EqualizerAndAutoAmp || processing == Processing::Everything)
      AttachEffect(deck, DeckEffect::AutoAmp);
    if (processing == Processing::Everything)
      for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Echo2, DeckEffect::Distortion})
        AttachEffect(deck, effect);
    std::vector<float> block(size_t(kRate / 20) * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < int(kMinutes * 60 * 20) + 10; ++step) {
      audio::Render(kRate / 20, block.data());
      deck.WatcherTick();
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  audio::FreeAll();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString wav = dir.filePath("music.wav");
  const QString mp3 = dir.filePath("music.mp3");
  std::vector<testsupport::ToneSegment> music;
  for (int i = 0; i < int(kMinutes * 60); ++i) music.push_back({1.0, 110.0 * (1 + i % 7), 0.2 + 0.1 * (i % 5)});
  testsupport::WriteWav(wav, testsupport::MakeTone(music, kRate, 2), kRate, 2);
  const bool haveMp3 = testsupport::RunTool("lame", {"--quiet", "-b", "128", wav, mp3});
  const QString file = haveMp3 ? mp3 : wav;

  AudioSettings& settings = ModuleAudioSettings();
  settings.lastBand = 11;
  settings.freq = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};

  // Each figure is the best of three runs, measured side by side, so that a busy moment of the
  // machine does not decide a ratio.
  const auto best = [&](Processing p) {
    double b = 1e9;
    for (int i = 0; i < 3; ++i) b = std::min(b, RenderSeconds(file, p));
    return b;
  };
  const double plain = best(Processing::None);
  const double flat = best(Processing::FlatEqualizer);
  const double eqOnly = best(Processing::EqualizerOnly);
  const double eq = best(Processing::EqualizerAndAutoAmp);
  const double all = best(Processing::Everything);
  const auto perMinute = [](double s) { return s / kMinutes * 1000.0; };
  std::printf("deck rendering %s on the offline device, %.0f minutes\n", haveMp3 ? "MP3 128 kbit/s" : "WAV", kMinutes);
  std::printf("  plain deck                      %8.1f ms per minute\n", perMinute(plain));
  std::printf("  equalizer, every band at 0 dB   %8.1f ms per minute  ratio %.3f to the plain deck (target <= 1.05)\n",
              perMinute(flat), flat / plain);
  std::printf("  12 bands set                    %8.1f ms per minute  ratio %.2f to the plain deck\n", perMinute(eqOnly),
              eqOnly / plain);
  std::printf("  12-band equalizer and AutoAmp   %8.1f ms per minute  ratio %.2f to the plain deck\n", perMinute(eq),
              eq / plain);
  std::printf("  every effect on                 %8.1f ms per minute  ratio %.2f to the plain deck\n", perMinute(all),
              all / plain);
  return 0;
}
