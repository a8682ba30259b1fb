// One tick of the level meters and the spectrum drawn into their pictures, as the main window's
// timers do it (two meter boxes, 128 bars of the spectrum), for a 1 kHz tone's magnitudes.
// Figures are printed, never asserted.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "player/sound/level_display.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  TSpectrum spectrum(430, 50);
  ApplyPlayerSpectrumLook(spectrum);
  QImage left(kMeterWidth, kMeterHeight, QImage::Format_RGB32), right = left;
  LevelMeters meters;
  std::vector<float> values(257, 0.0f);
  constexpr int kTicks = 20000;
  std::vector<double> micros;
  micros.reserve(kTicks);
  for (int i = 0; i < kTicks; ++i) {
    // A moving spectrum and levels, so that bars and peaks rise and fall.
    for (int b = 0; b < 257; ++b) values[size_t(b)] = float(0.05 * (1.0 + std::sin(0.01 * i + b * 0.3)));
    const int level = int(16384 * (1.0 + std::sin(0.02 * i)));
    const auto start = std::chrono::steady_clock::now();
    meters.Tick(level, level / 2);
    DrawMeter(left, meters.left, meters.peakLeft);
    DrawMeter(right, meters.right, meters.peakRight);
    spectrum.Draw(values.data(), -1, 1);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("meters and spectrum, one tick drawn into the pictures (%d ticks)\n", kTicks);
  std::printf("  median %.1f us, 99th percentile %.1f us, worst %.1f us (target <= 500 us)\n", micros[kTicks / 2],
              micros[size_t(kTicks * 0.99)], micros.back());
  return 0;
}
