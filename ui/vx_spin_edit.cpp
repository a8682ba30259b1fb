/*
 * Adds up wheel movement while focused and steps once per full 120 units, keeping the rest: two
 * touchpad deltas of 60 make one step of 0.1.
 */
#include "ui/vx_spin_edit.h"

#include <QWheelEvent>

TVxSpinEdit::TVxSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  setDecimals(1);
  setSingleStep(0.1);
  setRange(0.0, 10.0);
  setFocusPolicy(Qt::StrongFocus);  // no focus by the wheel
  setKeyboardTracking(false);
}

void TVxSpinEdit::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / 120;
  wheelRemainder_ -= notches * 120;
  if (notches != 0) stepBy(notches);
  event->accept();
}
