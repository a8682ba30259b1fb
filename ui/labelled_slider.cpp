/*
 * Pairs an integer slider with a real value and a text readout, converting between them by a power
 * of ten. User moves arrive through SliderMoved and changes from code through SetValue;
 * settingFromCode_ keeps the second path from running the first as well, so each change is
 * reported once.
 */
#include "ui/labelled_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

TTBar::TTBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void TTBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit RightClicked();
    event->accept();
    return;
  }
  QSlider::mousePressEvent(event);
}

TLBar::TLBar(const QString& caption, double minValue, double maxValue, int prec, const QString& unit, QWidget* parent)
    : QWidget(parent), min_(minValue), max_(maxValue), prec_(std::clamp(prec, 0, 6)), unit_(unit), value_(minValue) {
  // With prec 2 the scale is 100, so bounds of -1 and 1 become positions -100 and 100.
  scale_ = std::pow(10.0, prec_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  caption_ = new QLabel(caption, this);
  caption_->setMinimumWidth(80);
  slider_ = new TTBar(Qt::Horizontal, this);
  slider_->setRange(int(std::lround(min_ * scale_)), int(std::lround(max_ * scale_)));
  valueLabel_ = new QLabel(this);
  valueLabel_->setMinimumWidth(80);
  layout->addWidget(caption_);
  layout->addWidget(slider_, 1);
  layout->addWidget(valueLabel_);
  // Must follow setRange and the creation of valueLabel_: a positive minimum moves the slider
  // inside setRange, and SliderMoved would then write to a label that does not exist yet.
  connect(slider_, &QSlider::valueChanged, this, &TLBar::SliderMoved);
  ShowValue();
}

QString TLBar::ValueText() const {
  QString text = QString::asprintf("%.*f", prec_, value_);
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  // Zero gets the plus too: with prec 1 and unit "dB", 0 reads "+0.0 dB".
  if (showSign_ && value_ >= 0) text.prepend(QLatin1Char('+'));
  return text;
}

void TLBar::ShowValue() { valueLabel_->setText(ValueText()); }

void TLBar::SliderMoved(int position) {
  if (settingFromCode_) return;
  value_ = position / scale_;
  ShowValue();
  emit ValueChanged(value_);
}

void TLBar::SetValue(double value) {
  // clamp would let NaN through, and lround has no defined result for it.
  if (!std::isfinite(value)) value = min_;
  value = std::clamp(value, min_, max_);
  // Kept unrounded: with prec 1, 0.26 stays 0.26 while the slider goes to 3. Without the flag
  // below, SliderMoved would overwrite it with 0.3.
  value_ = value;
  settingFromCode_ = true;
  slider_->setValue(int(std::lround(value * scale_)));
  settingFromCode_ = false;
  ShowValue();
  emit ValueChanged(value_);
}
