#pragma once
// TRearPlay: the "Monitor" window (a small tool window on top): the file's progress, where a click
// seeks, the monitor volume and "Cancel" (also Esc). The monitor itself is PrelistenMonitor; the
// window starts its 50 ms timer, shows the progress and closes when the monitor does.
// UI thread only.
#include <QDialog>
#include <QTimer>

class PrelistenMonitor;
class QSlider;
class TVxTrack;

class TRearPlay : public QDialog {
  Q_OBJECT
 public:
  // `monitor` is open; the window is freed when it closes, closing the monitor.
  TRearPlay(PrelistenMonitor& monitor, bool startTimer, QWidget* parent = nullptr);
  ~TRearPlay() override;
  // The 50 ms tick (tests call it in simulated time).
  void timerTick();
  TVxTrack* Bar() const { return bar_; }
  QSlider* VolumeSlider() const { return volume_; }

 signals:
  void Closed(int rearVolume);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override { close(); }  // Esc closes (and frees) the window

 private:
  PrelistenMonitor& monitor_;
  TVxTrack* bar_ = nullptr;
  QSlider* volume_ = nullptr;
  QTimer timer_;
  bool closed_ = false;
};
