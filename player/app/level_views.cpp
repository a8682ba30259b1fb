/*
 * Shows the levels and the spectrum of deck A. In both views Tick fetches values from the engine,
 * draws them into an image kept by the view and asks for a repaint; paintEvent only copies that
 * image, so a repaint never reads the engine. The spectrum can be switched off by a click, and its
 * ticks then do nothing.
 */
#include "player/app/level_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>

#include "common/engine/audio_engine.h"

TLevelMetersView::TLevelMetersView(QWidget* parent)
    : QWidget(parent),
      left_(kMeterWidth, kMeterHeight, QImage::Format_RGB32),
      right_(kMeterWidth, kMeterHeight, QImage::Format_RGB32) {
  setObjectName(QStringLiteral("LevelMeters"));
  setFixedSize(2 * kMeterWidth + 3, kMeterHeight);
  // A new QImage has undefined pixels, so both meters are drawn at zero in case a paint comes
  // before the first tick.
  DrawMeter(left_, 0, 0);
  DrawMeter(right_, 0, 0);
}

void TLevelMetersView::Tick(TAudioEngine& deckA) {
  int left = 0, right = 0;
  deckA.GetLevels(left, right);
  meters_.Tick(left, right);
  DrawMeter(left_, meters_.left, meters_.peakLeft);
  DrawMeter(right_, meters_.right, meters_.peakRight);
  update();
}

QImage TLevelMetersView::Picture() const {
  QImage picture(width(), height(), QImage::Format_RGB32);
  // The fill shows only in the gap of 3 pixels between the two meters.
  picture.fill(Qt::lightGray);
  QPainter p(&picture);
  p.drawImage(0, 0, left_);
  p.drawImage(kMeterWidth + 3, 0, right_);
  return picture;
}

void TLevelMetersView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, left_);
  p.drawImage(kMeterWidth + 3, 0, right_);
}

TSpectrumView::TSpectrumView(QWidget* parent) : QWidget(parent), spectrum_(400, 50) {
  setObjectName(QStringLiteral("PaintFrame"));
  ApplyPlayerSpectrumLook(spectrum_);
  setMinimumHeight(50);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(QStringLiteral("Click: spectrum on/off"));
}

void TSpectrumView::Tick(TAudioEngine& deckA) {
  if (!on_) return;
  // GetSpectrum takes a bare pointer without a length, so the array must be large enough for all
  // that it writes.
  std::array<float, 257> values{};
  deckA.GetSpectrum(values.data());
  spectrum_.Draw(values.data(), -1, 1);
  update();
}

void TSpectrumView::SetVisualization(bool on) {
  on_ = on;
  if (!on_) {
    // The area goes back to the background while nothing is drawn.
    spectrum_.Clear();
  }
  update();
}

void TSpectrumView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, spectrum_.Frame());
}

// The image is painted unscaled from the corner, so it has to follow the size of the widget.
void TSpectrumView::resizeEvent(QResizeEvent*) { spectrum_.Resize(width(), height()); }

void TSpectrumView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SetVisualization(!on_);
  // Only a click emits the signal. SetVisualization called from code stays silent, so setting a
  // state does not come back as a user's change.
  emit VisualizationToggled(on_);
}
