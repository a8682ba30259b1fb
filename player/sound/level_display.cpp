/*
 * Turns sound levels and FFT magnitudes into bars with sinking peak marks and paints them into
 * pictures. LevelMeters keeps heights and marks between calls of Tick, and DrawMeter paints one
 * such pair. TSpectrum holds its own bars and peaks, which Draw updates and paints in one go.
 * Falls are counted in calls, so their speed follows the caller's timer.
 */
#include "player/sound/level_display.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

int MeterBarHeight(int level) {
  // Negative levels count as 0. Level 16384 gives 54.502, rounded to 55, and 32768 still ends at
  // 109.
  const int height = int(std::lround(double(std::max(level, 0)) * kMeterHeight / 32767.0));
  return std::min(height, kMeterHeight);
}

void LevelMeters::Tick(int levelLeft, int levelRight) {
  left = MeterBarHeight(levelLeft);
  right = MeterBarHeight(levelRight);
  // A mark at 60 over a bar of 20 goes to 59; a bar of 80 lifts it to 80 at once.
  peakLeft = std::max(left, peakLeft - 1);
  peakRight = std::max(right, peakRight - 1);
}

const QImage& MeterGradient() {
  static const QImage gradient = [] {
    QImage image(kMeterWidth, kMeterHeight, QImage::Format_RGB32);
    for (int y = 0; y < kMeterHeight; ++y) {
      // Red at the top, through yellow, to green at the bottom.
      const double t = double(y) / (kMeterHeight - 1);
      const int r = t < 0.5 ? 255 : int(std::lround(255 * (1.0 - t) * 2));
      const int g = t < 0.5 ? int(std::lround(255 * t * 2)) : 255;
      const QRgb colour = qRgb(r, g, 40);
      for (int x = 0; x < kMeterWidth; ++x) image.setPixel(x, y, colour);
    }
    return image;
  }();
  return gradient;
}

void DrawMeter(QImage& box, int height, int peak) {
  height = std::clamp(height, 0, kMeterHeight);
  peak = std::clamp(peak, 0, kMeterHeight);
  QPainter p(&box);
  const int unlit = kMeterHeight - height;
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  // The pen's outline adds one pixel to a rectangle's width and height, hence the - 1.
  if (unlit > 0) p.drawRect(0, 0, kMeterWidth - 1, unlit - 1);
  if (height > 0) p.drawImage(QPoint(0, unlit), MeterGradient(), QRect(0, unlit, kMeterWidth, height));
  p.drawLine(0, kMeterHeight - peak, kMeterWidth - 1, kMeterHeight - peak);
}

TSpectrum::TSpectrum(int width, int height) { Resize(width, height); SetMaxHeight(100); }

void TSpectrum::Resize(int width, int height) {
  // At least 1 x 1, because a QImage without pixels cannot be painted on.
  buffer_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  buffer_.fill(backgroundColour);
}

void TSpectrum::SetMaxHeight(int maxHeight) {
  maxHeight_ = std::max(maxHeight, 0);
  for (int i = 0; i < int(colours_.size()); ++i) {
    // The step is 510 / 47. Entry 0 is green; entry 24 gives a = 260, so red stays at 255 and
    // green drops to 250; entry 47 ends with green 0. The height limit does not enter into it.
    double a = std::round(i * 10.851063829787234);
    double b = 255;
    if (a >= 255) {
      b = std::round(510 - a);
      a = 255;
    }
    colours_[size_t(i)] = qRgb(int(a), int(std::clamp(b, 0.0, 255.0)), 70);
  }
}

QRgb TSpectrum::TableColour(int height) const {
  return colours_[size_t(std::clamp(height, 0, int(colours_.size()) - 1))];
}

void TSpectrum::Draw(const float* values, int verticalOffset, int horizontalOffset) {
  QPainter p(&buffer_);
  if (clearEachFrame) p.fillRect(buffer_.rect(), backgroundColour);
  const int base = buffer_.height() + verticalOffset;
  for (int i = 0; i < 128; ++i) {
    const int index = std::clamp(i * bandStep, 0, 256);
    const float magnitude = values[index];
    // A magnitude of 0.05 becomes 25 pixels. NaN and infinity count as 0, and the cap of 1e6 keeps
    // the rounded value within an int.
    int v = std::isfinite(magnitude) ? int(std::lround(std::min(std::fabs(double(magnitude)) * 500.0, 1e6))) : 0;
    v = std::min(v, maxHeight_);
    int& peak = peaks_[size_t(i)];
    int& bar = bars_[size_t(i)];
    peak = v < peak ? peak - peakFall : v;
    bar = v < bar ? bar - barFall : v;
    peak = std::max(peak, 0);
    bar = std::max(bar, 0);
    if (mode == 1) {
      const int x = horizontalOffset + i * (barWidth + 1);
      if (showPeaks) {
        p.setPen(peakColour);
        p.drawLine(x, base - peak, x + barWidth, base - peak);
      }
      p.setPen(QColor::fromRgb(TableColour(peak)));
      p.setBrush(lineColour);
      // The outline makes a bar barWidth + 1 pixels wide, which is also the spacing, so neighbours
      // touch without a gap.
      if (bar > 0) p.drawRect(x, base - bar, barWidth, bar);
    } else {
      const int x = horizontalOffset + i;
      p.setPen(lineColour);
      if (bar > 0) p.drawLine(x, base, x, base - bar);
      if (showPeaks) p.drawPoint(x, base - peak);
    }
  }
}

void ApplyPlayerSpectrumLook(TSpectrum& spectrum) {
  spectrum.backgroundColour = Qt::black;
  spectrum.SetMaxHeight(47);
  spectrum.lineColour = QColor(255, 255, 12);
  spectrum.peakColour = QColor(13, 170, 255);
  spectrum.mode = 1;
  spectrum.bandStep = 2;
  spectrum.clearEachFrame = true;
  spectrum.peakFall = 1;
  spectrum.barFall = 3;
  spectrum.barWidth = 2;
  spectrum.showPeaks = true;
}

int SpectrumInterval(int visUpdateDelay) { return std::clamp(visUpdateDelay, 10, 1000); }
