#pragma once
// What the level meters and the spectrum display draw, without a window: the meters' bar heights
// with their falling peak marks, and TSpectrum, which draws deck A's 256 FFT magnitudes as bars
// into an off-screen picture. The main window's timers call Tick / Draw and copy the picture to
// the screen, so a tick costs a few rectangles and one copy.
// UI thread only (pictures are QImage, so tests draw them without a screen).
#include <QColor>
#include <QImage>
#include <array>

// ---- level meters ----

constexpr int kMeterWidth = 13;
constexpr int kMeterHeight = 109;

// A peak level 0..32768 as a bar height: level x 109 / 32767, rounded, limited to 0..109.
int MeterBarHeight(int level);

struct LevelMeters {
  int left = 0, right = 0;          // bar heights, pixels
  int peakLeft = 0, peakRight = 0;  // peak marks, falling one pixel a tick unless pushed up
  void Tick(int levelLeft, int levelRight);
};

// The lit gradient of a meter box (green at the bottom to red at the top).
const QImage& MeterGradient();
// Draws one 13 x 109 meter box: the unlit part white with a black border, the lit part from the
// gradient, and the peak mark as a black line.
void DrawMeter(QImage& box, int height, int peak);

// ---- spectrum ----

class TSpectrum {
 public:
  TSpectrum(int width, int height);

  // The bar height limit; it also builds the 48-entry colour table.
  void SetMaxHeight(int maxHeight);
  int MaxHeight() const { return maxHeight_; }
  QRgb TableColour(int height) const;

  QColor backgroundColour = Qt::black;
  QColor lineColour = Qt::white;
  QColor peakColour = Qt::yellow;
  int mode = 0;         // 0 lines, 1 bars
  int bandStep = 1;     // bar i shows value i x step
  bool clearEachFrame = true;
  int peakFall = 1;     // pixels per frame
  int barFall = 3;
  int barWidth = 5;
  bool showPeaks = true;

  // Draws one frame of `values` (257 magnitudes) into the buffer picture.
  void Draw(const float* values, int verticalOffset, int horizontalOffset);
  const QImage& Frame() const { return buffer_; }
  // Fills the picture with the background (the display switched off).
  void Clear() { buffer_.fill(backgroundColour); }
  int Bar(int i) const { return bars_[size_t(i)]; }
  int Peak(int i) const { return peaks_[size_t(i)]; }
  // Size of the paint box; the picture is rebuilt (bars and peaks kept).
  void Resize(int width, int height);

 private:
  QImage buffer_;
  int maxHeight_ = 100;
  std::array<QRgb, 48> colours_{};
  std::array<int, 128> peaks_{};
  std::array<int, 128> bars_{};
};

// The spectrum object with the player's values: height limit 47, bars of 2 pixels, step 2,
// line colour RGB(255, 255, 12), peak colour RGB(13, 170, 255).
void ApplyPlayerSpectrumLook(TSpectrum& spectrum);

// "player.ini" VisUpdateDelay limited to 10..1000 ms (a 0 ms timer would spin).
int SpectrumInterval(int visUpdateDelay);
