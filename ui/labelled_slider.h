#pragma once
// TTBar: a slider that also reports right clicks (the reset rule of the sound controls).
// TLBar: a TTBar with a caption on its left and a value label on its right. With Prec decimals
// the slider's integer position is Value x 10^Prec, rounded, and its bounds are MinValue and
// MaxValue scaled the same way; moving it sets Value and shows "%.<Prec>f <unit>" ("+" before
// non-negative values with ShowSign), then fires ValueChanged. SetValue from code raises the value
// to MinValue when below, moves the slider and fires ValueChanged too.
// UI thread only.
#include <QSlider>
#include <QWidget>

class QLabel;

class TTBar : public QSlider {
  Q_OBJECT
 public:
  explicit TTBar(Qt::Orientation orientation, QWidget* parent = nullptr);
 signals:
  void RightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TLBar : public QWidget {
  Q_OBJECT
 public:
  TLBar(const QString& caption, double minValue, double maxValue, int prec, const QString& unit,
        QWidget* parent = nullptr);

  double Value() const { return value_; }
  void SetValue(double value);
  double MinValue() const { return min_; }
  double MaxValue() const { return max_; }
  void SetShowSign(bool on) { showSign_ = on; ShowValue(); }
  QString ValueText() const;
  TTBar* Slider() const { return slider_; }

 signals:
  void ValueChanged(double value);

 private:
  void SliderMoved(int position);
  void ShowValue();

  TTBar* slider_;
  QLabel* caption_;
  QLabel* valueLabel_;
  double min_, max_;
  int prec_;
  double scale_;
  QString unit_;
  double value_;
  bool showSign_ = false;
  bool settingFromCode_ = false;
};
