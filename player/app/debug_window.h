#pragma once
// The debug window: a small tool window that stays on top, shown and hidden with Ctrl+D in the
// main window, refreshed by its own 100 ms timer while shown. Key presses in it are ignored.
// UI thread.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class PlaybackSequencer;
class QLabel;
class QPushButton;

class TDebugWindow : public QWidget {
  Q_OBJECT
 public:
  TDebugWindow(PlaybackSequencer& sequencer, const QElapsedTimer& sinceStart, QWidget* parent = nullptr);

  // Shows it and starts the timer, or hides it and stops the timer.
  void Toggle();
  // One timer tick: every text from the sequencer.
  void Refresh();
  // "Device info": the current deck's device as a message box with caption "DeviceInfo".
  void ShowDeviceInfo();
  bool TimerActive() const { return timer_.isActive(); }
  QString Text(const QString& name) const;  // a value label by object name, for tests

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* AddValue(const QString& caption, const QString& name, QWidget* parent, class QFormLayout* form);

  PlaybackSequencer& sequencer_;
  const QElapsedTimer& sinceStart_;
  QTimer timer_;
};
