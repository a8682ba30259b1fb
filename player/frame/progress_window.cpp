/*
 * Mirrors a ProgressOperation in a small window. Each change signal runs Refresh, which copies the
 * operation's texts, time and position into the widgets and then matches the window's visibility
 * to it. In the other direction only the cancel flag travels, so Esc leaves the window up until
 * the operation is hidden.
 */
#include "player/frame/progress_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "player/frame/progress_operation.h"

TProgressForm::TProgressForm(ProgressOperation& operation, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), operation_(operation), owner_(owner) {
  setObjectName("TProgressForm");
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel(this);
  detail_ = new QLabel(this);
  elapsed_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  layout->addWidget(caption_);
  layout->addWidget(detail_);
  layout->addWidget(elapsed_);
  layout->addWidget(bar_);
  setMinimumWidth(360);
  connect(&operation_, &ProgressOperation::changed, this, &TProgressForm::Refresh);
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    operation_.Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TProgressForm::Refresh() {
  caption_->setText(operation_.Caption());
  detail_->setText(operation_.Detail());
  elapsed_->setText("Elapsed: " + operation_.ElapsedText());
  bar_->setValue(operation_.Position());
  // Sizing, centring and raising happen only on the change from hidden to visible, so later steps
  // do not move the window.
  if (operation_.Visible() && !isVisible()) {
    adjustSize();
    // Centred on the main window.
    if (owner_) move(owner_->geometry().center() - rect().center());
    show();
    raise();
  } else if (!operation_.Visible() && isVisible()) {
    hide();
  }
}
