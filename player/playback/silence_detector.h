#pragma once
// The silence detector: when nothing has been on air for a set time, it starts playback again by
// one of three actions (the next track, the playlist from the top, or an emergency playlist). It
// watches the current deck's state, not the signal: a track with a quiet passage does not
// trigger it, a stopped or ended player does, a paused one does not. It runs in every main-timer
// tick (50 ms) and is driven by the tick alone, so tests advance it in simulated time.
// UI thread only.
#include <QString>

#include "player/playback/sequencer_hooks.h"

class IniFile;
class PlaybackSequencer;
class PlaylistModel;

// Profile section "QuietDetection".
struct QuietDetectionSettings {
  static constexpr int kMinInterval = 1;
  static constexpr int kMaxInterval = 600;
  enum Action : int { kNextTrack = 1, kRestartPlaylist = 2, kEmergencyPlaylist = 3 };
  bool on = false;         // On
  int interval = 120;      // Interval, seconds, 1..600
  int action = kNextTrack; // Action
  QString list;            // List: the emergency playlist (M3U) of action 3
};
// Missing keys give the defaults; an interval outside 1..600 is brought into it, an unknown
// action reads as action 1 (the detector must always do something).
void LoadQuietDetectionSection(const IniFile& profile, QuietDetectionSettings& settings);
void SaveQuietDetectionSection(IniFile& profile, const QuietDetectionSettings& settings);

// The status-line panel: "%s: %s" of the word "Детектор тишины" and "Bкл" / "Bыкл" (the texts
// come from the language file).
QString SilenceDetectorStatusText(const QString& word, const QString& onWord, const QString& offWord, bool on);

// What action 3 asks of the window.
class SilenceDetectorHost {
 public:
  virtual ~SilenceDetectorHost();
  // Switch to the Main tab: Main becomes the active list.
  virtual void ShowMainList() {}
  // Main has been cleared and loaded from `path` (-1 rows: the file could not be opened); the
  // window renumbers it and shows the list's file in its title.
  virtual void EmergencyListLoaded(const QString& path, int rows) { (void)path; (void)rows; }
};

class SilenceDetector {
 public:
  static constexpr int kTickMs = 50;

  // `programHooks` are the hooks the sequencer normally reports to (the window); the detector
  // puts a filter in front of them while its action runs.
  SilenceDetector(PlaybackSequencer& sequencer, SequencerHooks* programHooks, SilenceDetectorHost* host = nullptr);

  void SetSettings(const QuietDetectionSettings& settings);
  const QuietDetectionSettings& Settings() const { return settings_; }
  void SetHost(SilenceDetectorHost* host) { host_ = host; }

  // One main-timer tick: the silent time is 0 while the current deck plays or is paused, and
  // grows by `ms` otherwise; from `Interval` seconds on, the action runs on this tick and on
  // every following one until playback resumes. True when the action ran.
  // An action that puts nothing on air leaves a trace in the report: its first failure is a
  // line ("Silence detector: action N failed: ..."), the repeats are counted and their number
  // written ("... failed K more times") once playback resumes or the detector is switched off.
  bool Tick(int ms = kTickMs);
  int SilentMs() const { return silentMs_; }
  // The player exits or a render ends: a count of repeated failures not yet written goes to the
  // report now, or it would be lost with the detector.
  void Finish() { EndFailures(); }

 private:
  void RunAction();
  void StartFirstRow();
  void EndFailures();  // writes the count of repeated failures, if any, and forgets them
  void WriteReport(const QString& text);

  PlaybackSequencer& sequencer_;
  SequencerHooks* programHooks_;
  SilenceDetectorHost* host_;
  QuietDetectionSettings settings_;
  int silentMs_ = 0;
  bool acting_ = false;
  int failedAttempts_ = 0;  // attempts in a row that put nothing on air
};
