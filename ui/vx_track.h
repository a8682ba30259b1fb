#pragma once
// TVxTrack: the drawn bar used as the position bar of the track on air and as the master
// volume control. Position 0..999 (1000 and above are stored as 999, negatives as 0), a start and
// an end marker in per mille of the width (the cut silence of the track on air, drawn as grey
// bars), and two looks: tr1 a vertical line with arrow heads, tr2 a small filled box.
// UI thread only.
#include <QColor>
#include <QWidget>

class TVxTrack : public QWidget {
  Q_OBJECT
 public:
  enum TrackTypeValue { tr1, tr2 };

  explicit TVxTrack(QWidget* parent = nullptr);

  int Position() const { return position_; }
  // Stores the clamped value; a different value fires OnPosChange and repaints.
  void SetPosition(int position);
  int StartMarker() const { return startMarker_; }
  int EndMarker() const { return endMarker_; }
  // Markers in per mille: the start marker from the left, the end marker from the right.
  void SetMarkers(int startPerMille, int endPerMille);

  QColor BackColor() const { return backColor_; }
  void SetBackColor(const QColor& colour);
  QColor TrackColor() const { return trackColor_; }
  void SetTrackColor(const QColor& colour);
  QColor FrameColor() const { return frameColor_; }
  void SetFrameColor(const QColor& colour);
  TrackTypeValue TrackType() const { return trackType_; }
  void SetTrackType(TrackTypeValue type);
  int Track_2W() const { return track2W_; }
  void SetTrack_2W(int w);
  int Track_2H() const { return track2H_; }
  void SetTrack_2H(int h);

  // True while the left button is held on the bar.
  bool IsHeld() const { return held_; }
  // The position a press at x gives: truncate(x / width × 1000), clamped.
  int PositionAt(int x) const;

  QSize sizeHint() const override { return QSize(100, 16); }

 signals:
  void OnMouseDown(Qt::MouseButton button, int x, int y);
  void OnMouseMove(int x, int y);
  void OnMouseUp(Qt::MouseButton button, int x, int y);
  void OnPosChange(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int position_ = 0;
  int startMarker_ = 0;
  int endMarker_ = 0;
  QColor backColor_ = QColor(192, 192, 192);  // silver
  QColor trackColor_ = Qt::black;
  QColor frameColor_ = Qt::black;
  TrackTypeValue trackType_ = tr1;
  int track2W_ = 2;
  int track2H_ = 1;
  bool held_ = false;
};
