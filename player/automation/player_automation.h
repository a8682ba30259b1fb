#pragma once
// Everything automatic the player runs beside its playlist, in one owner: the music level of the
// main decks, the jingle bank, the schedule list and its firing with the player's actions. The
// main window and the offline renderer each make one over their sequencer. UI thread only.
#include <memory>

#include "player/automation/jingle_bank.h"
#include "player/automation/music_level.h"
#include "player/automation/player_schedule_actions.h"
#include "player/automation/schedule_list.h"
#include "player/automation/schedule_runner.h"

class PlaybackSequencer;

class PlayerAutomation {
 public:
  // `clock` (not owned): the schedule's clocks; nullptr for the system's.
  explicit PlayerAutomation(PlaybackSequencer& sequencer, ScheduleClock* clock = nullptr);
  ~PlayerAutomation();
  PlayerAutomation(const PlayerAutomation&) = delete;
  PlayerAutomation& operator=(const PlayerAutomation&) = delete;

  MusicLevelControl& Music() { return music_; }
  JingleBank& Jingles() { return jingles_; }
  ScheduleList& Schedule() { return schedule_; }
  ScheduleRunner& Runner() { return runner_; }
  PlayerScheduleActions& Actions() { return actions_; }

  // The program's 50 ms timers: the schedule (while it runs) and the jingle players.
  void StartTimers();
  // One 50 ms step without timers (the renderer): the jingle players, then the schedule.
  void Tick();
  // Before the player shuts down: the schedule stops and every jingle window closes, its deck
  // freed without touching the main output; the main decks get their music back.
  void Shutdown();

 private:
  MusicLevelControl music_;
  JingleBank jingles_;
  ScheduleList schedule_;
  PlayerScheduleActions actions_;
  ScheduleRunner runner_;
};
