/*
 * Answers requests about a running player: it reports the state as JSON, runs transport actions
 * and loads a playlist into Main. The status only reads, and it works out the coming row without
 * taking the next mark or moving the random cursor. Actions and loads first check whether they may
 * run, and a refusal leaves its reason in the caller's message. A load reads its file completely
 * before it touches Main, so a failed read costs no rows.
 */
#include "player/playback/remote_actions.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "common/ipc/protocol.h"
#include "player/playback/playlist_editor.h"
#include "player/playback/playlist_files.h"
#include "player/playback/sequencer.h"

namespace {

// An index outside the list, such as the playing index -1, becomes JSON null, so callers can pass
// marks unchecked.
QJsonValue RowJson(const PlaylistModel& main, int index) {
  if (index < 0 || index >= main.Count()) return QJsonValue::Null;
  const TVirtualItem& row = main.Row(index);
  return QJsonObject{{"index", index}, {"title", row.DisplayName()}, {"file", row.Path()}};
}

// Returns false so that a refusal fits in one return statement; LoadListIntoMain turns it into -1
// with the comma operator.
bool SetMessage(QString* message, const QString& text) {
  if (message) *message = text;
  return false;
}

}  // namespace

QString ListChangeRefusal(PlaylistEditor& editor, PlaybackSequencer& sequencer) {
  if (sequencer.Busy()) return QStringLiteral("the player is trying unplayable rows; try again");
  if (editor.Busy()) return QStringLiteral("the playlist is being edited; try again");
  return QString();
}

QString DeckStateName(int32_t state) {
  switch (state) {
    case kStatePlay: return QStringLiteral("play");
    case kStatePause: return QStringLiteral("pause");
    case kStateEnd: return QStringLiteral("end");
    default: return QStringLiteral("stop");
  }
}

QString TrackKindName(int kind) {
  switch (kind) {
    case kKindCd: return QStringLiteral("cd");
    case kKindAdvertisement: return QStringLiteral("advertisement");
    case kKindJingle: return QStringLiteral("jingle");
    case kKindOwnMixPoint: return QStringLiteral("own_mix_point");
    default: return QStringLiteral("music");
  }
}

int PeekNextIndex(PlaybackSequencer& sequencer) {
  // The rules of NextIndex(1), read without their side effects.
  PlaylistModel& main = sequencer.Main();
  const int count = main.Count();
  const int marked = main.NextMark();
  // The model stores a mark even when it is out of range, so the bounds are checked here and a
  // stale mark falls through to the other rules.
  if (marked >= 0 && marked < count) return marked;
  if (count > 0 && sequencer.RandomPlay()) {
    const bool blockWaiting = std::any_of(main.Rows().begin(), main.Rows().end(),
                                          [](const TVirtualItem& r) { return r.imageIndex == kImageBlockWaiting; });
    // A single row showing the block-waiting image suspends random play, and the list order below
    // decides.
    if (!blockWaiting) {
      const RandomOrder& random = sequencer.Random();
      // An order of another size is rebuilt by the next step: which row comes is not known yet.
      if (random.Size() != count) return -1;
      // After a pass ends the cursor is -1, so this gives place 0 of the new order. The cap keeps
      // the index inside the order.
      return random.Order().at(std::min(random.Cursor() + 1, random.Size() - 1));
    }
  }
  const int playing = main.PlayingIndex();
  if (playing != -1 && playing + 1 < count) return playing + 1;
  // With 5 rows and row 4 playing, 4 + 1 equals the count and repeat gives row 0. With nothing
  // playing the sum is 0, which cannot equal a positive count, so the answer is -1.
  if (count > 0 && playing + 1 == count && sequencer.RepeatPlaylist()) return 0;
  return -1;
}

QByteArray PlayerStatusJson(PlaybackSequencer& sequencer, const PlayerStatusExtras& extras) {
  PlaylistModel& main = sequencer.Main();
  QJsonValue onAir = RowJson(main, main.PlayingIndex());
  if (onAir.isObject()) {
    TAudioEngine& deck = sequencer.Current();
    const int length = std::max(0, deck.lengthMs);
    // The upper bound grows with the position, so one past the length is reported as it is: length
    // 180000 and position 180500 give 180500, with 0 remaining.
    const int position = std::clamp(deck.GetPosition(), 0, std::max(length, deck.GetPosition()));
    QJsonObject row = onAir.toObject();
    row["kind"] = TrackKindName(sequencer.CurrentKind());
    row["position_ms"] = position;
    row["length_ms"] = length;
    row["remaining_ms"] = std::max(0, length - position);
    onAir = row;
  }
  const QJsonObject status{
      {"state", QJsonObject{{"current", DeckStateName(sequencer.Current().state)},
                            {"other", DeckStateName(sequencer.Other().state)}}},
      {"on_air", onAir},
      {"next", RowJson(main, PeekNextIndex(sequencer))},
      {"main_rows", main.Count()},
      {"stop_requested", sequencer.StopRequested()},
      {"locked", sequencer.BlockOverlay()},
      {"profile", extras.profilePath.isEmpty() ? QString() : QFileInfo(extras.profilePath).completeBaseName()},
      {"profile_file", extras.profilePath},
      {"schedule_running", extras.scheduleRunning},
      {"silence_detector", QJsonObject{{"on", extras.detectorOn},
                                       {"silent_ms", extras.detectorSilentMs},
                                       {"interval_s", extras.detectorIntervalS},
                                       {"action", extras.detectorAction}}},
      {"search_database", extras.searchDatabase},
  };
  return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

bool RunTransportAction(PlaybackSequencer& sequencer, int64_t action, QString* message) {
  if (message) message->clear();
  // Tested before the action code, so a locked transport gives this reason even for an unknown
  // action.
  if (sequencer.BlockOverlay()) return SetMessage(message, QStringLiteral("the transport is locked (Блокировка)"));
  switch (action) {
    case kTransportPlay:
      // Only a note: the action still runs and returns true, so a message alone does not mean
      // refusal.
      if (sequencer.Main().FirstSelected() < 0 && message)
        *message = QStringLiteral("no row is selected: the track on air fades and nothing starts");
      sequencer.Play();
      return true;
    case kTransportStop:
      sequencer.Stop();
      return true;
    case kTransportPause:
      sequencer.Pause();
      return true;
    case kTransportNext:
    case kTransportPrevious:
      // The two buttons act only while a row is playing.
      if (sequencer.Main().PlayingIndex() == -1) return SetMessage(message, QStringLiteral("nothing is playing"));
      if (action == kTransportNext)
        sequencer.NextTrack();
      else
        sequencer.PreviousTrack();
      return true;
    default:
      return SetMessage(message, QStringLiteral("unknown transport action"));
  }
}

int LoadListIntoMain(PlaylistEditor& editor, PlaybackSequencer& sequencer, const QString& path, bool append,
                     QString* message) {
  if (const QString refusal = ListChangeRefusal(editor, sequencer); !refusal.isEmpty())
    return SetMessage(message, refusal), -1;
  if (!IsPlaylistPath(path)) return SetMessage(message, path + QStringLiteral(": not an .m3u playlist")), -1;
  // Tells an unreadable file from a playlist without rows. The latter is accepted: a replace then
  // empties Main and returns 0.
  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(path, kImagePlain, &opened);
  if (!opened) return SetMessage(message, QStringLiteral("cannot read ") + path), -1;
  PlaylistModel& main = editor.Main();
  if (append) {
    // Inserting at the end leaves the marks on existing rows alone, since only marks at or after
    // the insertion place move.
    main.InsertRows(main.Count(), rows);
  } else {
    const int32_t onAir = sequencer.Current().state;
    main.Clear();
    main.InsertRows(0, rows);
    // SelectOnly comes after the insert because it needs row 0 to exist; an empty list has nothing
    // to select.
    if (!main.IsEmpty()) main.SelectOnly(0);
    FollowTrackOnAir(main, onAir);
  }
  editor.Renumber(main);
  // Counts the rows read from the file, not Main's total: appending 3 rows to 10 returns 3.
  return static_cast<int>(rows.size());
}
