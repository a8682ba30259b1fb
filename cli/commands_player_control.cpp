// valmora player: control and watch the running player of a station from scripts. The requests
// and their per-request blocks are player/frame/remote_control's; this file reads the command
// line and prints the answers.
#include <QDir>
#include <QFileInfo>

#include "cli/command.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/ipc/station_instance.h"
#include "common/platform/program_folder.h"
#include "player/frame/remote_control.h"

namespace {

// Sends one request to the station's running player and turns the answer into output and an exit
// status. RunPlayer first maps the verb to a message number, an lParam and a text, and only then
// looks for the player's window, so a mistyped command gives status 2 whether or not a player
// runs. Ping is sent straight over the bus; the other verbs go through SendRemoteRequest, and
// Finish prints their reply. The two timeouts are defaults that --timeout replaces.
constexpr int kPingTimeoutMs = 2000;
constexpr int kRequestTimeoutMs = 5000;

// The position in this list is the field number sent to the player, so the order matters: "artist"
// is 1 and "file" is 7.
const QStringList kSearchFields = {"title", "artist", "album", "year", "genre", "comment", "time", "file"};

const char* const kUsage =
    "usage: valmora [--station DIR] player VERB [--timeout SECONDS]\n"
    "  ping | status | play | stop | pause | next | prev\n"
    "  load FILE.m3u [--append] | insert FILE [--now] | search FIELD TEXT\n"
    "  (FIELD: 0..7 or title, artist, album, year, genre, comment, time, file)";

int Usage() {
  CliErr(QString::fromUtf8(kUsage));
  return 2;
}

// A path of this process's working folder, as the player (which has another) must read it.
// "line.in" names the line input, not a file.
QString AbsolutePath(const QString& path) {
  if (path.compare(QLatin1String("line.in"), Qt::CaseInsensitive) == 0) return path;
  // A path that is already absolute keeps its place; "../a.m3u" given in /srv/x becomes
  // /srv/a.m3u.
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// A number is tried first and must lie within the list, so "7" gives 7 and "8" gives -1. Names
// match in any letter case, and an unknown one gives -1 from indexOf.
int FieldIndex(const QString& field) {
  bool numeric = false;
  const int index = field.toInt(&numeric);
  if (numeric) return index >= 0 && index < kSearchFields.size() ? index : -1;
  return static_cast<int>(kSearchFields.indexOf(field.toLower()));
}

// Prints the player's answer and gives the exit code.
int Finish(const RemoteReply& reply, int timeoutMs, bool printAnswer) {
  // The delivery status comes first: result is looked at only when the player did answer.
  switch (reply.status) {
    case RemoteReply::Status::Failed:
      CliErr("the request could not be made: " + reply.text);
      return 1;
    case RemoteReply::Status::NoAnswer:
      CliErr(QStringLiteral("the player did not answer within %1 s (stopped or hung?)").arg(timeoutMs / 1000.0));
      return 1;
    case RemoteReply::Status::Answered:
      break;
  }
  switch (reply.result) {
    case kRemoteDone:
      if (printAnswer) {
        // CliOut adds a line end of its own, so one at the end of the answer is dropped to avoid a
        // blank line.
        if (!reply.text.isEmpty()) CliOut(reply.text.endsWith('\n') ? reply.text.chopped(1) : reply.text);
      } else if (!reply.text.isEmpty()) {
        CliErr(reply.text);  // a note on what the action did
      }
      return 0;
    case kRemoteRefused:
      CliErr("refused: " + reply.text);
      return 1;
    case kRemoteBadRequest:
      CliErr("the player does not understand the request: " + reply.text);
      return 2;
    default:
      CliErr(reply.text.isEmpty() ? QStringLiteral("the request failed") : reply.text);
      return 1;
  }
}

int RunPlayer(QStringList args) {
  bool hasTimeout = false;
  const QString timeoutText = TakeOption(args, QStringLiteral("--timeout"), &hasTimeout);
  // The flags are taken out before the verb is read, so they may stand anywhere on the line. Each
  // verb below then refuses a flag it has no use for.
  const bool append = TakeFlag(args, QStringLiteral("--append"));
  const bool now = TakeFlag(args, QStringLiteral("--now"));
  if (args.isEmpty()) return Usage();
  const QString verb = args.takeFirst();
  int timeoutMs = verb == QLatin1String("ping") ? kPingTimeoutMs : kRequestTimeoutMs;
  if (hasTimeout) {
    bool ok = false;
    const double seconds = timeoutText.toDouble(&ok);
    // The negated test also refuses "nan". The limit of 3600 keeps the conversion below well
    // inside an int: at most 3600000 ms, and 1.5 becomes 1500.
    if (!ok || !(seconds > 0) || seconds > 3600) {
      CliErr("--timeout needs a number of seconds, got \"" + timeoutText + "\"");
      return 2;
    }
    timeoutMs = static_cast<int>(seconds * 1000);
  }

  uint32_t message = 0;
  int64_t lParam = 0;
  QString text;
  bool printAnswer = true;
  static const QStringList kTransport = {"play", "stop", "pause", "next", "prev"};
  if (verb == QLatin1String("ping")) {
    if (!args.isEmpty() || append || now) return Usage();
  } else if (verb == QLatin1String("status")) {
    if (!args.isEmpty() || append || now) return Usage();
    message = UM_PLAYER_STATUS;
  } else if (kTransport.contains(verb)) {
    if (!args.isEmpty() || append || now) return Usage();
    message = UM_PLAYER_TRANSPORT;
    // The offset in kTransport is added to the first transport code, so the list must keep the
    // order of those codes: "pause" is sent as kTransportPlay + 2.
    lParam = kTransportPlay + kTransport.indexOf(verb);
    // These verbs have no answer to print; a text that comes back is a note, which Finish sends to
    // stderr while still returning 0.
    printAnswer = false;
  } else if (verb == QLatin1String("load")) {
    if (args.size() != 1 || now) return Usage();
    message = UM_PLAYER_LOAD;
    lParam = append ? 1 : 0;
    text = AbsolutePath(args.first());
  } else if (verb == QLatin1String("insert")) {
    if (args.size() != 1 || append) return Usage();
    message = UM_PLAYER_INSERT;
    lParam = now ? 1 : 0;
    text = AbsolutePath(args.first());
  } else if (verb == QLatin1String("search")) {
    if (args.size() != 2 || append || now) return Usage();
    const int field = FieldIndex(args.at(0));
    if (field < 0) return Usage();
    message = UM_PLAYER_SEARCH;
    lParam = field;
    text = args.at(1);
  } else {
    return Usage();
  }

  ipc::MessageBus& bus = ipc::MessageBus::Instance();
  const ipc::WindowHandle window = ipc::FindStationPlayer(bus, ProgramFolder());
  if (window == 0) {
    CliErr("no player is running for the station " + QDir::toNativeSeparators(ProgramFolder()));
    return 1;
  }
  if (verb == QLatin1String("ping")) {
    // Only the expected answer value counts as alive; any other value is reported as no answer.
    // Success prints nothing, so a script goes by the exit status.
    if (bus.SendMessage(window, UM_PING, 0, 0, timeoutMs) == kPlayerPingAnswer) return 0;
    CliErr(QStringLiteral("the player did not answer within %1 s (stopped or hung?)").arg(timeoutMs / 1000.0));
    return 1;
  }
  return Finish(SendRemoteRequest(bus, window, message, lParam, text, timeoutMs), timeoutMs, printAnswer);
}

}  // namespace

void RegisterPlayerControlCommands(CliCommands& commands) {
  commands.push_back({QStringLiteral("player"), QStringLiteral("player VERB ... (see valmora player --help)"),
                      QStringLiteral("controls the running player of the station: ping, status (JSON), play, stop, "
                                     "pause, next, prev, load FILE.m3u [--append], insert FILE [--now], search FIELD TEXT"),
                      [](const QStringList& args) {
                        // Help that was asked for goes to stdout with status 0, unlike Usage(),
                        // which reports an error with 2. For an empty list value(0) gives an empty
                        // string, so a bare "player" goes on to RunPlayer and ends in Usage().
                        if (args.value(0) == QLatin1String("--help")) {
                          CliOut(QString::fromUtf8(kUsage));
                          return 0;
                        }
                        return RunPlayer(args);
                      }});
}
