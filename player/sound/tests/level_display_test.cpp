// The level meters' heights and falling peaks, and the spectrum's bars, peaks and colours.
#include <gtest/gtest.h>

#include <vector>

#include "player/sound/level_display.h"

namespace {

TEST(LevelMeters, HeightsAndFallingPeaks) {
  struct Case { int level; int height; };
  for (const Case& c : {Case{32767, 109}, Case{32768, 109}, Case{16384, 55}, Case{0, 0}, Case{-5, 0}})
    EXPECT_EQ(MeterBarHeight(c.level), c.height) << c.level;
  LevelMeters meters;
  meters.Tick(32767, 16384);
  EXPECT_EQ(meters.peakLeft, 109);
  EXPECT_EQ(meters.peakRight, 55);
  // Silence after a loud passage: the mark falls one pixel a tick, 109 pixels in 109 ticks.
  int ticks = 0;
  while (meters.peakLeft > 0 && ticks < 500) {
    meters.Tick(0, 0);
    ++ticks;
  }
  EXPECT_EQ(ticks, 109);
  EXPECT_EQ(meters.left, 0);

  QImage box(kMeterWidth, kMeterHeight, QImage::Format_RGB32);
  DrawMeter(box, 55, 80);
  EXPECT_EQ(box.pixel(6, 20), qRgb(255, 255, 255));  // unlit
  EXPECT_EQ(box.pixel(6, kMeterHeight - 80), qRgb(0, 0, 0));  // the peak mark
  EXPECT_EQ(box.pixel(6, 100), MeterGradient().pixel(6, 100));  // lit
}

TEST(Spectrum, BarsLimitedFallAndColoured) {
  TSpectrum spectrum(400, 50);
  ApplyPlayerSpectrumLook(spectrum);
  std::vector<float> values(257, 0.0f);
  values[10] = 0.1f;  // bar 5 (step 2): 500 x 0.1 = 50, limited to 47
  spectrum.Draw(values.data(), -1, 1);
  EXPECT_EQ(spectrum.Bar(5), 47);
  EXPECT_EQ(spectrum.Peak(5), 47);
  values[10] = 0.0f;
  spectrum.Draw(values.data(), -1, 1);
  EXPECT_EQ(spectrum.Bar(5), 44);
  EXPECT_EQ(spectrum.Peak(5), 46);
  for (int i = 0; i < 30; ++i) spectrum.Draw(values.data(), -1, 1);
  EXPECT_EQ(spectrum.Bar(5), 0);  // never below 0
  // A value that is not a number draws nothing.
  values[20] = std::numeric_limits<float>::quiet_NaN();
  spectrum.Draw(values.data(), -1, 1);
  EXPECT_EQ(spectrum.Bar(10), 0);

  // Colour table: a = i x 10.85..., b = 255, and past 255 b = 510 - a.
  EXPECT_EQ(spectrum.TableColour(0), qRgb(0, 255, 70));
  EXPECT_EQ(spectrum.TableColour(10), qRgb(109, 255, 70));
  EXPECT_EQ(spectrum.TableColour(47), qRgb(255, 0, 70));
  EXPECT_EQ(SpectrumInterval(0), 10);
  EXPECT_EQ(SpectrumInterval(20), 20);
  EXPECT_EQ(SpectrumInterval(99999), 1000);
}

}  // namespace
