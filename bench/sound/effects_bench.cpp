// Cost of the decks' effects: milliseconds of processing per minute of 44.1 kHz stereo audio,
// for each effect and for the chain a main deck runs with everything on, in blocks of the size
// the mixing thread hands over. Figures are printed, never asserted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/audio/effects/auto_amp.h"
#include "common/audio/effects/distortion.h"
#include "common/audio/effects/echo.h"
#include "common/audio/effects/equalizer.h"
#include "common/audio/effects/reverb.h"

namespace {

// Synthesises a minute of interleaved stereo samples, passes it block by block to a processing
// callback and times the run. main sets up one instance of each effect, times a plain multiply per
// sample as the reference, then prints every row's time, its ratio to the reference and its share
// of a core. The rows capture the effects by reference, so an effect's state carries over between
// runs, and the chain row works on the same objects that the single rows have already used.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr size_t kBlockFrames = 1024;
constexpr double kSeconds = 60.0;

// The right channel is the left one inverted, so the channels differ wherever the signal is not
// zero. The three amplitudes add up to 0.6 at most, which stays below full scale before any effect
// is applied.
std::vector<float> Music() {
  std::vector<float> samples(size_t(kRate * kSeconds) * kChannels);
  for (size_t i = 0; i < samples.size() / kChannels; ++i) {
    const double t = double(i) / kRate;
    const float v = float(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 3300 * t) +
                          0.1 * std::sin(2 * M_PI * 57 * t));
    samples[i * 2] = v;
    samples[i * 2 + 1] = -v;
  }
  return samples;
}

// The samples are built before the clock starts, so only the processing is timed, and every call
// gets fresh ones because the effects write in place. The callback receives a count of frames, not
// samples. The last block is shorter: 2646000 frames make 2583 blocks of 1024 and one of 1008.
double MillisecondsPerMinute(const std::function<void(float*, size_t)>& process) {
  std::vector<float> samples = Music();
  const auto start = std::chrono::steady_clock::now();
  for (size_t frame = 0; frame < samples.size() / kChannels; frame += kBlockFrames)
    process(samples.data() + frame * kChannels, std::min(kBlockFrames, samples.size() / kChannels - frame));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::milli>(elapsed).count() * 60.0 / kSeconds;
}

}  // namespace

int main() {
  PeakingEqualizer eq;
  const int centres[12] = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
  // Even bands are cut by 3 and odd ones raised by 4, so no band is left at zero gain.
  for (int band = 0; band < 12; ++band) eq.SetBand(band, {float(centres[band]), 2.5f, band % 2 ? 4.0f : -3.0f});
  eq.Prepare(kRate, kChannels);
  // A station's usual preset: a few bands moved, the rest flat.
  PeakingEqualizer preset;
  // Bands 1, 4, 8 and 10 get a gain other than zero; they are the four in the row's name.
  for (int band = 0; band < 12; ++band)
    preset.SetBand(band, {float(centres[band]), 2.5f, band == 1 ? 3.0f : band == 4 ? -2.0f : band == 8 ? 2.0f : band == 10 ? 4.0f : 0.0f});
  preset.Prepare(kRate, kChannels);
  ReverbEffect reverb;
  reverb.SetParameters({0, -6, 1500, 0.3f});
  reverb.Prepare(kRate, kChannels);
  EchoEffect echo;
  echo.SetParameters({30, 40, 250, 375, -1});
  echo.Prepare(kRate, kChannels);
  Echo2Effect echo2;
  echo2.SetParameters({1, 0.4f, 0.3f, 0.4f});
  echo2.Prepare(kRate, kChannels);
  DistortionEffect distortion;
  distortion.SetParameters({-6, 30, 2400, 2400, 8000});
  distortion.Prepare(kRate, kChannels);
  AutoAmpState amp;
  AutoAmpReset(amp, {});
  // The first argument counts interleaved samples, not frames: 44100 * 2 * 4 = 352800, which is
  // four seconds of stereo.
  amp.W.store(AutoAmpWindow(kRate * kChannels * 4.0, 0.5));

  // This goes through the same callback and block loop as the effects, so the reference includes
  // that overhead too. It is the divisor of every printed ratio.
  const double copy = MillisecondsPerMinute([](float* s, size_t n) {
    for (size_t i = 0; i < n * kChannels; ++i) s[i] *= 1.0001f;
  });
  struct Row {
    const char* name;
    std::function<void(float*, size_t)> process;
  } rows[] = {
      {"equalizer, 12 bands", [&](float* s, size_t n) { eq.Process(s, n); }},
      {"equalizer, 4 of 12 bands", [&](float* s, size_t n) { preset.Process(s, n); }},
      {"reverb", [&](float* s, size_t n) { reverb.Process(s, n); }},
      {"echo", [&](float* s, size_t n) { echo.Process(s, n); }},
      {"echo 2", [&](float* s, size_t n) { echo2.Process(s, n); }},
      {"distortion", [&](float* s, size_t n) { distortion.Process(s, n); }},
      {"AutoAmp", [&](float* s, size_t n) { AutoAmpProcess(amp, s, n * kChannels); }},
      {"all of them in a chain", [&](float* s, size_t n) {
         // AutoAmpProcess takes a count of samples, hence the multiplication; the other effects
         // take frames.
         AutoAmpProcess(amp, s, n * kChannels);
         eq.Process(s, n);
         reverb.Process(s, n);
         echo.Process(s, n);
         echo2.Process(s, n);
         distortion.Process(s, n);
       }},
  };
  std::printf("per minute of 44.1 kHz stereo, blocks of %zu frames\n", kBlockFrames);
  std::printf("  %-26s %9.2f ms  (gain stage, the reference)\n", "one multiply per sample", copy);
  for (const Row& row : rows) {
    const double ms = MillisecondsPerMinute(row.process);
    // A minute is 60000 ms, so one percent of it is 600 ms: a row of 30 ms shows as 0.050 %.
    std::printf("  %-26s %9.2f ms  %7.1fx the reference  %6.3f %% of one core in real time\n", row.name, ms,
                ms / copy, ms / 600.0);
  }
  return 0;
}
