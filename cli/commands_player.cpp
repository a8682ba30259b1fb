// valmora render: the player's sequencer without a window, on the offline device (the logic is
// player/playback/offline_render, the schedule's player/automation/schedule_render); this file
// reads the command line.
#include "cli/command.h"
#include "player/playback/offline_render.h"
#include "player/automation/schedule_render.h"

namespace {

// Fills an OfflineRenderOptions from the command line, attaches a schedule if one is named, and
// hands both to RenderPlaylistOffline, whose event lines go out through CliOut. The list is taken
// by value because each TakeOption removes what it finds, and whatever is left at the end is an
// error. A malformed command line gives status 2 and a schedule that does not load gives 1;
// otherwise the renderer's own status is returned.
int RunRender(QStringList args) {
  bool havePlaylist = false, haveOut = false, haveSeconds = false;
  OfflineRenderOptions options;
  options.playlist = TakeOption(args, QStringLiteral("--playlist"), &havePlaylist);
  options.out = TakeOption(args, QStringLiteral("--out"), &haveOut);
  options.profileName = TakeOption(args, QStringLiteral("--profile"));
  const QString seconds = TakeOption(args, QStringLiteral("--seconds"), &haveSeconds);
  bool haveSchedule = false, haveStart = false;
  const QString schedule = TakeOption(args, QStringLiteral("--schedule"), &haveSchedule);
  const QString start = TakeOption(args, QStringLiteral("--start"), &haveStart);
  options.airConfig = TakeOption(args, QStringLiteral("--stream-config"));
  options.recordFolder = TakeOption(args, QStringLiteral("--record"));
  // An option written last without its value is still in args here, so "--seconds" at the end
  // gives the usage text instead of being ignored.
  if (!havePlaylist || !haveOut || !args.isEmpty()) {
    CliErr(QStringLiteral("usage: valmora render --playlist FILE.m3u --out AIR.wav [--profile NAME] [--seconds N] "
                          "[--schedule FILE.sdl] [--start \"YYYY-MM-DD HH:MM:SS\"] [--stream-config FILE.ini] [--record DIR]"));
    return 2;
  }
  if (haveSeconds) {
    bool ok = false;
    options.seconds = seconds.toDouble(&ok);
    if (!ok || !(options.seconds > 0) || options.seconds > 7 * 24 * 3600.0) {
      CliErr(QStringLiteral("--seconds needs a positive number of seconds, got \"%1\"").arg(seconds));
      return 2;
    }
  }
  // With the WAV on standard output, CliOut must switch to stderr before the first event line, or
  // text would land among the audio bytes.
  if (options.out == QStringLiteral("-")) CliStdoutCarriesData();
  if (haveStart) {
    // The local wall-clock time of the first sample.
    options.start = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!options.start.isValid()) {
      CliErr(QStringLiteral("--start needs \"YYYY-MM-DD HH:MM:SS\", got \"%1\"").arg(start));
      return 2;
    }
  }
  QString error;
  ScheduleRenderExtension scheduleExtension;
  if (haveSchedule) {
    // Load puts its reason in error, which is printed as it stands.
    if (!scheduleExtension.Load(schedule, &error)) {
      CliErr(error);
      return 1;
    }
    // options holds only a pointer, so scheduleExtension has to stay in this scope until the
    // render returns.
    options.extension = &scheduleExtension;
  }
  const int status = RenderPlaylistOffline(options, [](const QString& line) { CliOut(line); }, &error);
  if (status != 0) CliErr(error);
  return status;
}

}  // namespace

// The usage text here is a separate copy of the one in RunRender; a new option has to be added to
// both.
void RegisterPlayerCommands(CliCommands& commands) {
  commands.push_back({QStringLiteral("render"),
                      QStringLiteral("render --playlist FILE.m3u --out AIR.wav [--profile NAME] [--seconds N] "
                                     "[--schedule FILE.sdl --start \"YYYY-MM-DD HH:MM:SS\"] [--stream-config FILE.ini] [--record DIR]"),
                      QStringLiteral("plays a playlist through the sequencer offline into a WAV file (\"-\": standard output, "
                                     "the events then on stderr), one JSON line per event; "
                                     "the profile's silence detector and daily report apply (a detector that is on needs --seconds); "
                                     "with --schedule the schedule fires as in the player, from the wall-clock time --start "
                                     "at the first sample (needs --seconds); --stream-config streams the air to the Icecast servers of its "
                                     "[Stream1]..[Stream4] sections (and records or publishes it by its [Record] and [NowPlaying]), "
                                     "--record DIR records it into hourly files DIR/YYYY-MM-DD/HH-00.<ext>"),
                      [](const QStringList& args) { return RunRender(args); }});
}
