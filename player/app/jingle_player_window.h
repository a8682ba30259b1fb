#pragma once
// JinglePlayerWindow: the small window of one jingle or one file the schedule plays over the
// air (caption "Jingle" or "Schedule: " + name). A tool window without system buttons, always on
// top, that never takes the focus, centred on the main window: a progress bar 0..1000, the
// volume slider (jingles only) and "Cancel". The playing is JinglePlayer's; the window follows
// it and goes when the bank closes it. Esc cancels; the other keys act as the main window's.
// UI thread.
#include <QWidget>
#include <functional>

class JingleBank;
class JinglePlayer;
class QProgressBar;
class QPushButton;
class QSlider;

class JinglePlayerWindow : public QWidget {
  Q_OBJECT
 public:
  JinglePlayerWindow(JingleBank& bank, JinglePlayer& player, QWidget* mainWindow);

  // The bank's tick moved the player on.
  void Refresh();

  QProgressBar* Progress() const { return progress_; }
  QSlider* VolumeSlider() const { return volume_; }
  QPushButton* CancelButton() const { return cancel_; }
  JinglePlayer& Player() const { return player_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  JingleBank& bank_;
  JinglePlayer& player_;
  QWidget* mainWindow_;
  QProgressBar* progress_ = nullptr;
  QSlider* volume_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
