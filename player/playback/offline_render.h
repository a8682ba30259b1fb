#pragma once
// Renders a playlist through the sequencer on the offline device, as the station would put it on
// air: the station's profile gives the crossfade table, identifiers, amplifications, gain and cut
// silence, player.ini the fade sign and silence threshold. It starts with the first row and runs
// until the list is idle or the time limit is reached, writing the air to a WAV file and one JSON
// line per event: {"t_ms":…,"event":…,"row":…,"text":…}. An event that a deck placed on an exact
// sample (a segue's cue, the start of the next row, a fade) carries it beside t_ms:
// {"t_ms":…,"sample":…,"event":…}, the frame of the WAV file where it lands. UI (main) thread; needs a
// QCoreApplication.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

class PlaybackSequencer;
class SequencerHooks;

// What runs beside the sequencer during a render (the schedule with its files over the air):
// started once the sequencer is set up, ticked after every 50 ms step with the simulated
// wall-clock time and the air time rendered so far.
class OfflineRenderExtension {
 public:
  virtual ~OfflineRenderExtension() = default;
  // `loadProfile` applies a named profile to the air of the render and gives its file ("" for a
  // name that is refused).
  virtual void Start(PlaybackSequencer& sequencer, SequencerHooks& hooks,
                     const std::function<QString(const QString& name)>& loadProfile) = 0;
  virtual void Tick(const QDateTime& wallNow, int64_t airMs) = 0;
  // Before the decks stop.
  virtual void Finish() = 0;
};

struct OfflineRenderOptions {
  QString playlist;      // the .m3u file
  QString out;           // the WAV file (32-bit float)
  QString profileName;   // "Profile/<name>.prf"; empty: "Default.prf"; a missing file gives defaults
  double seconds = -1;   // limit of air time; <= 0: until the list is idle
  QDateTime start;       // the wall-clock time of the first sample; invalid: now
  // Not owned; with one, the render needs a time limit (its events may come at any time).
  OfflineRenderExtension* extension = nullptr;
  // Streams, recording and now-playing of the rendered air, from a file with player.ini's
  // "Stream1".."Stream4", "Record" and "NowPlaying" sections ("": none of them).
  QString airConfig;
  // Not empty: the air-check recording into this folder (its format and days from airConfig).
  QString recordFolder;
};

// 0 when the air was rendered; otherwise 1 with `error` set (the playlist or WAV file could not
// be opened or written).
int RenderPlaylistOffline(const OfflineRenderOptions& options, const std::function<void(const QString&)>& eventLine,
                          QString* error);

// The profile file a name stands for: "Profile/" + name, ".prf" added unless it ends in it.
QString ProfilePathForName(const QString& name);
