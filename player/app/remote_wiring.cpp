/*
 * Answers script requests against the live window. Each method calls the sequencer, the editor or
 * the search database and packs the result as a code plus one text: JSON, a row count, or the
 * reason for a failure. The profile and the search database are reached through `frame_`, which
 * may be null, so the methods that use it test it first.
 */
#include "player/app/remote_wiring.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "common/ipc/protocol.h"
#include "player/app/automation_wiring.h"
#include "player/app/editing_wiring.h"
#include "player/app/main_window.h"
#include "player/automation/schedule_insert.h"
#include "player/frame/player_frame.h"
#include "player/frame/search_database.h"
#include "player/playback/remote_actions.h"
#include "player/playback/silence_detector.h"

namespace {

// One hit with the keys of `valmora search`.
QByteArray SearchResultJson(const SearchResult& hit) {
  const QJsonObject object{{"title", hit.title},     {"artist", hit.artist},   {"album", hit.album},
                           {"year", hit.year},       {"comment", hit.comment}, {"genre", hit.genre},
                           {"file", hit.file},       {"duration_ms", static_cast<qint64>(hit.durationMs)},
                           {"size", static_cast<qint64>(hit.sizeBytes)}};
  // Compact output has no line breaks, and JSON escapes those inside strings, so one hit stays on
  // one line. RemoteSearch relies on this when it joins hits with '\n'.
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

RemoteOutcome TRemoteWiring::RemoteStatus() {
  PlayerStatusExtras extras;
  // Without a frame the profile path and the database state keep the defaults of
  // PlayerStatusExtras; the schedule and detector values below are filled in either way.
  if (frame_) {
    // Before any profile file has been read the defaults are in use, saved as the default profile.
    extras.profilePath = frame_->CurrentProfile().isEmpty() ? frame_->DefaultProfilePath() : frame_->CurrentProfile();
    const SearchDatabaseClient& database = frame_->SearchDatabase();
    extras.searchDatabase = database.Attached()   ? QStringLiteral("running")
                            : database.Starting() ? QStringLiteral("starting")
                                                  : QStringLiteral("not running");
  }
  // Whether the schedule runs now (its "Вкл" box), not what the profile said when it was loaded.
  extras.scheduleRunning = window_.Automation().ScheduleRuns();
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
  // Only a negative count is a failure. A load that yields 0 rows is reported as done with the
  // text "0".
  if (rows < 0) return {kRemoteFailed, message};
  return {kRemoteDone, QString::number(rows)};
}

RemoteOutcome TRemoteWiring::RemoteInsert(const QString& path, bool now) {
  PlaylistEditor& editor = window_.Editing().Editor();
  // Asked before anything is inserted, so a refused request leaves the list as it was. The refusal
  // text is what the script receives.
  if (const QString refusal = ListChangeRefusal(editor, window_.Sequencer()); !refusal.isEmpty())
    return {kRemoteFailed, refusal};
  // As a schedule event with "Запускать немедленно" set by --now.
  const ScheduleInsertResult result =
      InsertScheduledRows(window_.Sequencer(), path, now, [&editor] { editor.Renumber(editor.Main()); });
  // Zero rows is the failure case, answered as the path, a colon and the reason. With 3 rows in,
  // the answer is done with the text "3".
  if (result.inserted == 0) return {kRemoteFailed, path + ": " + result.failure};
  return {kRemoteDone, QString::number(result.inserted)};
}

RemoteOutcome TRemoteWiring::RemoteSearch(int field, const QString& text) {
  if (!frame_) return {kRemoteFailed, QStringLiteral("search database not running")};
  SearchDatabaseClient& database = frame_->SearchDatabase();
  // Attached is tested before Search, and a database that is still starting gets its own text so
  // that the caller knows a retry can succeed.
  if (!database.Attached())
    return {kRemoteFailed, database.Starting() ? QStringLiteral("search database still starting; try again")
                                               : QStringLiteral("search database not running")};
  // The operator's find list keeps its own hits.
  if (!database.Search(field, text, false)) return {kRemoteFailed, QStringLiteral("the search database did not answer")};
  // No hits leaves this empty and the request still counts as done; otherwise each hit, including
  // the last, ends with a newline.
  QByteArray lines;
  for (const SearchResult& hit : database.Results()) lines += SearchResultJson(hit) + '\n';
  return {kRemoteDone, QString::fromUtf8(lines)};
}
