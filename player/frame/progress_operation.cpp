/*
 * Holds the state of one long operation and emits each change before letting pending events run,
 * so that listeners can redraw and a cancel can arrive while the command is still working.
 */
#include "player/frame/progress_operation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "common/util/utilities.h"

ProgressOperation::ProgressOperation(QObject* parent) : QObject(parent) {
  clock_ = [] {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
  };
  pump_ = [] { QCoreApplication::processEvents(); };
}

void ProgressOperation::Show(const QString& caption) {
  caption_ = caption;
  detail_ = InitialDetail();
  position_ = 0;
  startMs_ = clock_();
  elapsedMs_ = 0;
  cancelled_ = false;
  visible_ = true;
  emit changed();
  Pump();
}

void ProgressOperation::Step(int position, const QString& detail) {
  // 150 is stored as 100, while -1 keeps the old position.
  if (position >= 0) position_ = std::min(position, 100);
  detail_ = detail;
  elapsedMs_ = clock_() - startMs_;
  emit changed();
  Pump();
}

void ProgressOperation::Hide() {
  visible_ = false;
  emit changed();
  Pump();
}

// A negative time would wrap to a huge value in the unsigned cast, so it counts as 0.
QString ProgressOperation::ElapsedText() const { return FormatHMS(static_cast<uint32_t>(std::max<qint64>(0, elapsedMs_))); }

void ProgressOperation::Pump() {
  if (pump_) pump_();
}
