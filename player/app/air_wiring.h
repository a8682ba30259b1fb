#pragma once
// TAirWiring: the main window's side of streaming, air-check recording and now-playing. It feeds
// the main output's tap, owns the AirOutputs with the settings of player.ini, tells it each start
// of a row on air, shows each stream's state in the status line (once a second) and opens the
// "Трансляция и запись" dialog from the settings menu. The logic is AirOutputs'.
// UI thread only.
#include <QObject>
#include <QTimer>

#include "player/playback/air_outputs.h"

class PlaybackSequencer;
class QLabel;
class QMainWindow;
class QMenu;
class SequencerHooks;

class TAirWiring : public QObject {
  Q_OBJECT
 public:
  // `mainDevice` is the device whose mix goes on air. With `startTimer` false the status line is
  // refreshed only by UpdateStatus (tests).
  TAirWiring(QMainWindow& window, PlaybackSequencer& sequencer, SequencerHooks& hooks, int mainDevice, bool startTimer);
  ~TAirWiring() override;

  // "Трансляция и запись..." in the settings menu.
  void FillSettingsMenu(QMenu* settings);
  // A row started on air (the sequencer's start event).
  void RowStarted(int row);
  // The dialog (modal); OK saves player.ini and applies the settings.
  void ShowDialog();
  // Saves and applies settings as the dialog's OK does; false with `error` when the save failed.
  bool SaveAndApply(const AirOutputSettings& settings, QString* error = nullptr);
  void UpdateStatus();

  AirOutputs& Outputs() { return outputs_; }
  QLabel* StatusLabel() const { return status_; }

 private:
  QMainWindow& window_;
  PlaybackSequencer& sequencer_;
  SequencerHooks& hooks_;
  AirOutputs outputs_;
  QLabel* status_ = nullptr;
  QTimer timer_;
};
