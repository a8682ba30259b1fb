/*
 * Shows the progress of a monitor that is already open and passes the user's input back to it. A
 * timer polls the monitor and moves the bar, while bar clicks and the slider call straight into
 * the monitor. Cancel, Esc and the monitor's own end all lead to closeEvent, where closed_ lets
 * the shutdown run once.
 */
#include "player/app/monitor_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "player/sound/prelisten_monitor.h"
#include "ui/vx_track.h"

TRearPlay::TRearPlay(PrelistenMonitor& monitor, bool startTimer, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), monitor_(monitor) {
  setObjectName(QStringLiteral("RearPlay"));
  setAttribute(Qt::WA_DeleteOnClose, true);
  // The caption is the file's name without its folder.
  setWindowTitle(monitor_.FileName().isEmpty() ? QStringLiteral("Monitor") : QFileInfo(monitor_.FileName()).fileName());
  auto* layout = new QVBoxLayout(this);
  bar_ = new TVxTrack(this);
  bar_->setObjectName(QStringLiteral("pb"));
  bar_->setFixedHeight(16);
  bar_->SetTrackType(TVxTrack::tr1);
  bar_->SetBackColor(QColor(0xd8, 0xdc, 0xe0));
  layout->addWidget(bar_);
  auto* row = new QHBoxLayout;
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName(QStringLiteral("tbVolume"));
  // The range is set first because setValue clamps to it: under Qt's default maximum of 99, a
  // volume of 100 would be cut. The slider is filled before it is connected, so opening the window
  // does not call SetVolume.
  volume_->setRange(0, 100);
  volume_->setValue(monitor_.Volume());
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  row->addWidget(volume_, 1);
  row->addWidget(cancel);
  layout->addLayout(row);
  resize(320, 70);
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  connect(volume_, &QSlider::valueChanged, this, [this](int v) { monitor_.SetVolume(v); });
  connect(bar_, &TVxTrack::OnMouseDown, this, [this](Qt::MouseButton button, int x, int) {
    if (button == Qt::LeftButton) bar_->SetPosition(monitor_.SeekToBar(x, bar_->width()));
  });
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, &TRearPlay::timerTick);
  if (startTimer) timer_.start();
}

// Covers deletion without a close event, for instance by the parent. After a normal close this is
// a second Close call, and monitor_ must still exist then.
TRearPlay::~TRearPlay() { monitor_.Close(); }

void TRearPlay::timerTick() {
  if (closed_) return;
  if (!monitor_.Tick()) {
    close();
    return;
  }
  // While the bar is held, the tick leaves its position alone so that it does not fight the mouse.
  if (!bar_->IsHeld()) bar_->SetPosition(monitor_.Progress());
}

// closed_ is set before the signal, so a slot that closes the window again does not repeat the
// shutdown. The volume is read before the monitor closes.
void TRearPlay::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    timer_.stop();
    const int volume = monitor_.Volume();
    monitor_.Close();
    emit Closed(volume);
  }
  event->accept();
}
