#pragma once
// The schedule's actions in the player and in the offline renderer: the sequencer's transport,
// inserts into Main, files over the air through the jingle bank; the program supplies what
// belongs to it (profiles, the report, the status line, its own busy states). UI thread only.
#include <functional>

#include "player/automation/schedule_runner.h"

class JingleBank;
class PlaybackSequencer;

class PlayerScheduleActions : public ScheduleActions {
 public:
  PlayerScheduleActions(PlaybackSequencer& sequencer, JingleBank& jingles);

  // Filled by the program; each may stay empty.
  std::function<bool()> busy;                        // a progress operation runs
  std::function<bool(const QString&)> loadProfile;   // by name; false when refused
  std::function<void(const QString&)> report;
  std::function<void(const QString&)> status;
  std::function<void()> renumber;                    // Main after an insert

  bool Busy() override;
  void Stop() override;
  void NextTrack() override;
  void PreviousTrack() override;
  bool LoadProfile(const QString& name) override;
  void PlayAboveAir(const QString& file, int level, const QString& caption) override;
  void Insert(const QString& file, bool immediate) override;
  void Report(const QString& text) override;
  void Status(const QString& text) override;

 private:
  PlaybackSequencer& sequencer_;
  JingleBank& jingles_;
};
