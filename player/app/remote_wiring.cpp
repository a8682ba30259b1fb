#include "player/app/remote_wiring.h"

#include "common/ipc/protocol.h"
#include "player/app/editing_wiring.h"
#include "player/app/main_window.h"
#include "player/frame/player_frame.h"
#include "player/playback/remote_actions.h"
#include "player/playback/silence_detector.h"

RemoteOutcome TRemoteWiring::RemoteStatus() {
  PlayerStatusExtras extras;
  if (frame_) {
    // Before any profile file has been read the defaults are in use, saved as the default profile.
    extras.profilePath = frame_->CurrentProfile().isEmpty() ? frame_->DefaultProfilePath() : frame_->CurrentProfile();
    // The schedule's on/off box as the active profile holds it.
    extras.scheduleRunning = frame_->Profile().scheduleState;
  }
  const SilenceDetector& detector = window_.Editing().Detector();
  extras.detectorOn = detector.Settings().on;
  extras.detectorSilentMs = detector.SilentMs();
  extras.detectorIntervalS = detector.Settings().interval;
  extras.detectorAction = detector.Settings().action;
  return {kRemoteDone, QString::fromUtf8(PlayerStatusJson(window_.Sequencer(), extras))};
}

RemoteOutcome TRemoteWiring::RemoteTransport(int64_t action) {
  QString message;
  const bool done = RunTransportAction(window_.Sequencer(), action, &message);
  return {done ? kRemoteDone : kRemoteFailed, message};
}

RemoteOutcome TRemoteWiring::RemoteLoad(const QString& path, bool append) {
  QString message;
  const int rows = LoadListIntoMain(window_.Editing().Editor(), window_.Sequencer(), path, append, &message);
  if (rows < 0) return {kRemoteFailed, message};
  return {kRemoteDone, QString::number(rows)};
}

RemoteOutcome TRemoteWiring::RemoteInsert(const QString& path, bool now) {
  QString message;
  const int rows = InsertAsBlock(window_.Editing().Editor(), window_.Sequencer(), path, now, &message);
  if (rows < 0) return {kRemoteFailed, message};
  return {kRemoteDone, QString::number(rows)};
}

RemoteOutcome TRemoteWiring::RemoteSearch(int, const QString&) {
  return {kRemoteFailed, QStringLiteral("search database not running")};
}
