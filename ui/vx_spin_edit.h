#pragma once
// TVxSpinEdit: the numeric spin edit of the crossfade page: one decimal, step 0.1, 0..10 by
// default. The mouse wheel changes it by one step only while it has the focus, so that rolling
// the wheel over a page of them scrolls the page instead of changing values. UI thread only.
#include <QDoubleSpinBox>

class TVxSpinEdit : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit TVxSpinEdit(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  int wheelRemainder_ = 0;  // eighths of a degree not yet turned into a step (touchpads)
};
