#pragma once
// What `valmora player` asks of the playback side of a running player: its state as one JSON
// object, the main window's transport actions with their rules, and a playlist loaded into Main.
// Each works on the sequencer and the playlist editor alone, so tests drive it without a window.
// (Inserting a block is the schedule's insert.) UI thread only.
#include <QByteArray>
#include <QString>
#include <cstdint>

class PlaybackSequencer;
class PlaylistEditor;

// What the status takes from outside the sequencer.
struct PlayerStatusExtras {
  QString profilePath;       // the active profile's file, empty before the first
  bool scheduleRunning = false;
  bool detectorOn = false;   // silence detector
  int detectorSilentMs = 0;
  int detectorIntervalS = 0;
  int detectorAction = 0;
  QString searchDatabase = QStringLiteral("not running");  // "running", "starting", "not running"
};

// "stop", "play", "pause", "end" for the deck states 1001..1004.
QString DeckStateName(int32_t state);
// "cd", "music", "advertisement", "jingle", "own_mix_point" for the track kinds 0..4.
QString TrackKindName(int kind);
// The row that the sequencer's next step would start, without taking the next-row mark or
// advancing the random order; -1 when none would start.
int PeekNextIndex(PlaybackSequencer& sequencer);

// {"state":{"current":..,"other":..},"on_air":{index,title,file,kind,position_ms,length_ms,
// remaining_ms}|null,"next":{index,title,file}|null,"main_rows":n,"stop_requested":b,
// "locked":b,"profile":name,"profile_file":path,"schedule_running":b,"silence_detector":{on,
// silent_ms,interval_s,action},"search_database":text} on one line.
QByteArray PlayerStatusJson(PlaybackSequencer& sequencer, const PlayerStatusExtras& extras);

// The transport action (kTransportPlay .. kTransportPrevious of protocol.h) as the main window's
// button runs it. False, with the reason in `message`, when the button would not act: the block
// overlay ("lock") is shown, or Next/Previous while nothing plays. True otherwise; `message` then
// notes a Play that found no selected row (the track on air fades and nothing starts).
bool RunTransportAction(PlaybackSequencer& sequencer, int64_t action, QString* message);

// Why Main's rows cannot be changed by a request now (the sequencer walks over unplayable rows,
// or an editing command runs; both let events, and so requests, run meanwhile); empty when they
// can.
QString ListChangeRefusal(PlaylistEditor& editor, PlaybackSequencer& sequencer);

// Loads the M3U playlist `path` into Main: appended, or replacing Main's rows. A file that cannot
// be read changes nothing. After a replace the first row is selected, and while a track is on air
// it is marked to play next, so the new list follows the track on air instead of leaving silence.
// Returns the rows added, -1 with `message` set when the file could not be read or the list is
// being changed by another operation.
int LoadListIntoMain(PlaylistEditor& editor, PlaybackSequencer& sequencer, const QString& path, bool append,
                     QString* message);
