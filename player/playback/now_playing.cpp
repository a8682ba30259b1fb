/*
 * Gathers what is on air from the sequencer and passes it on as a JSON file and as arguments of a
 * program. NowPlayingFromSequencer fills a NowPlayingInfo, and Publish hands it to NowPlayingJson
 * for the file and then to NowPlayingArguments for the command. Both outputs format the start time
 * through IsoTime, so they agree.
 */
#include "player/playback/now_playing.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "common/engine/audio_engine.h"
#include "common/util/atomic_file.h"
#include "player/playback/sequencer.h"
#include "player/playback/sequencer_hooks.h"
#include "player/playback/remote_actions.h"

namespace {
// A local QDateTime prints no offset in ISO form, so the time is first given a fixed one: noon at
// two hours ahead of UTC ends in 12:00:00.000+02:00.
QString IsoTime(const QDateTime& time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs); }
}  // namespace

QByteArray NowPlayingJson(const NowPlayingInfo& info) {
  QJsonObject object;
  object[QStringLiteral("title")] = info.title;
  object[QStringLiteral("artist")] = info.artist;
  object[QStringLiteral("file")] = info.file;
  object[QStringLiteral("kind")] = info.kind;
  object[QStringLiteral("started")] = IsoTime(info.started);
  object[QStringLiteral("length_ms")] = info.lengthMs;
  object[QStringLiteral("next")] = info.next;
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QStringList NowPlayingArguments(const NowPlayingInfo& info) {
  return {info.title, info.artist, info.file, info.kind, IsoTime(info.started), QString::number(info.lengthMs), info.next};
}

NowPlayingInfo NowPlayingFromSequencer(PlaybackSequencer& sequencer, int row, const TrackFileInfo& tag,
                                       const QDateTime& started) {
  PlaylistModel& main = sequencer.Main();
  NowPlayingInfo info;
  info.started = started;
  info.kind = TrackKindName(sequencer.CurrentKind());
  // For a row outside the list, file, title and artist stay empty while kind and length are still
  // filled.
  if (row >= 0 && row < main.Count()) {
    const TVirtualItem item = main.Row(row);
    info.file = item.Path();
    // A title of blanks counts as missing.
    info.title = tag.title.trimmed().isEmpty() ? item.DisplayName() : tag.title.trimmed();
    info.artist = tag.artist.trimmed();
  }
  info.lengthMs = sequencer.Current().lengthMs;
  const int next = PeekNextIndex(sequencer);
  if (next >= 0 && next < main.Count()) info.next = main.Row(next).DisplayName();
  return info;
}

NowPlayingPublisher::NowPlayingPublisher(const QString& programFolder) : folder_(programFolder) {
  startProgram = [](const QString& program, const QStringList& arguments) {
    // Its output goes nowhere: valmora render's standard output carries the events.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The detached program outlives the local QProcess; true means it was started, not that it
    // succeeded.
    return process.startDetached();
  };
}

QString NowPlayingPublisher::FilePath() const { return folder_ + QStringLiteral("Temp/nowplaying.json"); }

bool NowPlayingPublisher::Publish(const NowPlayingInfo& info, QString* error) {
  bool ok = true;
  QString why;
  QDir().mkpath(folder_ + QStringLiteral("Temp"));
  // A failed write is only noted, so the command still runs.
  if (!WriteFileAtomic(FilePath(), NowPlayingJson(info), &why)) {
    ok = false;
    if (error) *error = QStringLiteral("cannot write \"%1\": %2").arg(FilePath(), why);
  }
  // Calling an empty std::function would throw, so a missing startProgram counts as a failed
  // start.
  if (!command_.isEmpty() && !(startProgram && startProgram(command_, NowPlayingArguments(info)))) {
    ok = false;
    if (error) *error = QStringLiteral("cannot start \"%1\"").arg(command_);
  }
  return ok;
}
