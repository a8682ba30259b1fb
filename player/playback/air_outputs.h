#pragma once
// Everything that takes the air beyond the sound card, run beside the sequencer: the streams to
// Icecast servers and the air-check recording (each a consumer of the main output's tap on its
// own thread) and the now-playing file and command. The player's window and valmora render each
// own one, give it the settings and tell it each start of a row on air.
// UI thread only (the consumers' threads are internal).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/playback/air_settings.h"
#include "player/playback/now_playing.h"

namespace broadcast {
class IcecastStream;
class AirRecorder;
}  // namespace broadcast

class AirOutputs {
 public:
  // `programFolder` ends in "/" (the now-playing file and a relative recording folder are taken
  // from it).
  explicit AirOutputs(const QString& programFolder);
  ~AirOutputs();
  AirOutputs(const AirOutputs&) = delete;
  AirOutputs& operator=(const AirOutputs&) = delete;

  // The wall-clock time of a frame of the tap, for the recording's hourly files. The default is
  // the current time (the live air); valmora render gives the rendered air's own clock.
  std::function<QDateTime(uint64_t tapFrame)> clock;

  // Starts, restarts (when its settings changed) or stops each stream and the recording.
  void Apply(const AirOutputSettings& settings);
  const AirOutputSettings& Settings() const { return settings_; }

  // A row started on air: the streams' title, the now-playing file and command.
  void RowStarted(const NowPlayingInfo& info);
  // The title sent to the streams for a start: "artist - title", or the title alone.
  static QString StreamTitle(const NowPlayingInfo& info);

  // One text per stream that is on ("Поток 1: ..."), and the recording's, for the status line.
  QStringList StatusTexts() const;
  // The now-playing failure of the last start ("" when none).
  const QString& LastError() const { return lastError_; }

  // Offline render only (where nothing is heard in real time): waits while a consumer that is
  // still reading lags the tap by more than half of it, so that a render faster than the
  // encoders loses nothing. A consumer that makes no progress for a second is not waited for.
  void KeepUp();
  // Offline render only, before its first sample: waits (up to `timeoutMs`) until every stream
  // is on its server or has failed once, so that a render is streamed from its start.
  void WaitForStreams(int timeoutMs);
  // End of a render: each consumer reads the tap to its end, then finishes its file or stream.
  void Drain();

  // The consumers, for tests.
  broadcast::IcecastStream* Stream(int index) const;
  broadcast::AirRecorder* Recorder() const { return recorder_.get(); }
  NowPlayingPublisher& NowPlaying() { return nowPlaying_; }

 private:
  QString folder_;
  AirOutputSettings settings_;
  std::vector<std::unique_ptr<broadcast::IcecastStream>> streams_;
  std::unique_ptr<broadcast::AirRecorder> recorder_;
  NowPlayingPublisher nowPlaying_;
  QString title_;
  QString lastError_;
};
