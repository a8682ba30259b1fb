/*
 * Draws a horizontal position bar and turns left-button presses and drags on it into a position.
 * Mouse handlers convert the x coordinate with PositionAt and pass the result to SetPosition, the
 * same path a caller's own change takes, so both fire OnPosChange. The setters store their value
 * and schedule a repaint, and paintEvent derives the pixels from that stored state.
 */
#include "ui/vx_track.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {
constexpr int kMargin = 4;
}

TVxTrack::TVxTrack(QWidget* parent) : QWidget(parent) {
  resize(100, 16);
  setMinimumHeight(12);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TVxTrack::SetPosition(int position) {
  position = std::clamp(position, 0, 999);
  // An unchanged value ends here, so a slot that writes the same position back does not loop.
  if (position == position_) return;
  position_ = position;
  emit OnPosChange(position_);
  update();
}

void TVxTrack::SetMarkers(int startPerMille, int endPerMille) {
  startMarker_ = std::clamp(startPerMille, 0, 1000);
  endMarker_ = std::clamp(endPerMille, 0, 1000);
  update();
}

void TVxTrack::SetBackColor(const QColor& colour) { backColor_ = colour; update(); }
void TVxTrack::SetTrackColor(const QColor& colour) { trackColor_ = colour; update(); }
void TVxTrack::SetFrameColor(const QColor& colour) { frameColor_ = colour; update(); }
void TVxTrack::SetTrackType(TrackTypeValue type) { trackType_ = type; update(); }
void TVxTrack::SetTrack_2W(int w) { track2W_ = std::max(w, 0); update(); }
void TVxTrack::SetTrack_2H(int h) { track2H_ = std::max(h, 0); update(); }

int TVxTrack::PositionAt(int x) const {
  if (width() <= 0) return 0;
  // At width 200, x = 50 gives 250; x = 200 gives 1000, which is cut to 999. A drag beyond either
  // edge stays in range too.
  return std::clamp(static_cast<int>(static_cast<double>(x) / width() * 1000.0), 0, 999);
}

void TVxTrack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int h = height();
  const QRect box(kMargin, kMargin, std::max(w - 2 * kMargin, 1), std::max(h - 2 * kMargin, 1));
  p.fillRect(box, backColor_);
  p.setPen(frameColor_);
  p.drawRect(box.adjusted(0, 0, -1, -1));

  // Cut silence: grey bars from the left edge to the start marker and from the right edge back
  // over the end marker, each only when longer than 5 pixels.
  const QRect inner = box.adjusted(1, 1, -1, -1);
  // With an inner width of 90, a marker of 100 gives 9 pixels; 60 gives 5, which is not drawn.
  const int startPx = inner.width() * startMarker_ / 1000;
  const int endPx = inner.width() * endMarker_ / 1000;
  if (startPx > 5) p.fillRect(QRect(inner.left(), inner.top(), startPx, inner.height()), Qt::gray);
  if (endPx > 5)
    p.fillRect(QRect(inner.right() - endPx + 1, inner.top(), endPx, inner.height()), Qt::gray);

  // Scales over the full width, as PositionAt does, then keeps x off the edges: at width 100,
  // position 999 gives 99, drawn at 95. The inner max keeps clamp's upper bound from falling below
  // its lower one on narrow widgets.
  const int x = std::clamp(w * position_ / 1000, kMargin, std::max(w - 5, kMargin));
  p.setPen(trackColor_);
  p.setBrush(trackColor_);
  if (trackType_ == tr1) {
    p.drawLine(x, 1, x, h - 2);
    const QPolygon top({QPoint(x - 3, 0), QPoint(x + 3, 0), QPoint(x, 3)});
    const QPolygon bottom({QPoint(x - 3, h - 1), QPoint(x + 3, h - 1), QPoint(x, h - 4)});
    p.drawPolygon(top);
    p.drawPolygon(bottom);
  } else {
    const QRect knob(x - track2W_, track2H_, 2 * track2W_, std::max(h - 2 * track2H_, 1));
    p.fillRect(knob, trackColor_);
  }
}

void TVxTrack::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) held_ = true;
  // Sent before the position changes, so a directly connected slot still reads the old Position().
  emit OnMouseDown(event->button(), pos.x(), pos.y());
  if (held_) SetPosition(PositionAt(pos.x()));
}

void TVxTrack::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit OnMouseMove(pos.x(), pos.y());
  if (held_) SetPosition(PositionAt(pos.x()));
}

void TVxTrack::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Cleared before the signal, so IsHeld() is already false in a directly connected OnMouseUp
  // slot.
  if (event->button() == Qt::LeftButton) held_ = false;
  emit OnMouseUp(event->button(), pos.x(), pos.y());
}
