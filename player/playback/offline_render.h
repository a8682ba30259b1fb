#pragma once
// Renders a playlist through the sequencer on the offline device, as the station would put it on
// air: the station's profile gives the crossfade table, identifiers, amplifications, gain and cut
// silence, player.ini the fade sign and silence threshold. It starts with the first row and runs
// until the list is idle or the time limit is reached, writing the air to a WAV file and one JSON
// line per event: {"t_ms":…,"event":…,"row":…,"text":…}. UI (main) thread; needs a
// QCoreApplication.
#include <QString>
#include <functional>

struct OfflineRenderOptions {
  QString playlist;      // the .m3u file
  QString out;           // the WAV file (32-bit float)
  QString profileName;   // "Profile/<name>.prf"; empty: "Default.prf"; a missing file gives defaults
  double seconds = -1;   // limit of air time; <= 0: until the list is idle
};

// 0 when the air was rendered; otherwise 1 with `error` set (the playlist or WAV file could not
// be opened or written).
int RenderPlaylistOffline(const OfflineRenderOptions& options, const std::function<void(const QString&)>& eventLine,
                          QString* error);

// The profile file a name stands for: "Profile/" + name, ".prf" added unless it ends in it.
QString ProfilePathForName(const QString& name);
