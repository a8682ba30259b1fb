#pragma once
// The playback sequencer: plays the Main list on air with two decks that alternate. The current
// deck plays the track on air; when it reaches its mix point the decks swap roles, the next row
// starts on the new current deck, and the old deck plays out its tail and fades at its own fade
// point. It decides which row plays next (order, next-row mark, random play, repeat, break),
// prepares each deck with the values of the row's track kind, handles the transport actions and
// computes the time displays. The main window wires its controls to it; the command-line renderer
// and the tests drive it without a window.
//
// Threads: UI thread only. The decks' notifications arrive synchronously inside their watcher
// ticks, so PlayNextTrack may run inside a watcher tick of the deck that just swapped out.
#include <QMetaObject>
#include <QString>
#include <array>
#include <memory>

#include "common/engine/audio_engine.h"
#include "player/playback/crossfade_table.h"
#include "player/playback/playlist_model.h"
#include "player/playback/random_order.h"
#include "player/playback/sequencer_hooks.h"
#include "player/playback/track_kind.h"

// Settings of the sequencer that the profile carries (Options section).
struct SequencerSettings {
  bool followPlayingRow = true;     // AutoupdateTag: a starting row becomes the selected row
  bool centreList = true;           // PlaylistCenter: keep the playing row in the middle
  bool seekAllowed = true;          // CanChangeTrackPos: the position bar seeks
  int timeShowType = 0;             // TimeShowType: 0 remaining first, 1 elapsed first
  bool showSecondTimeLabel = true;  // ShowSecondTimeLabel
  int muteLevel = -30;              // MuteLevel, dB
  int advertisementAmp = 0;         // AMP_2, dB
  int jingleAmp = 0;                // AMP_3, dB
};

class PlaybackSequencer : public AudioEngineOwner {
 public:
  static constexpr int kGainLimit = 30;

  // `main` is the Main list; `hooks` (not owned, may be nullptr) is the program around it.
  explicit PlaybackSequencer(PlaylistModel& main, SequencerHooks* hooks = nullptr);
  ~PlaybackSequencer() override;
  PlaybackSequencer(const PlaybackSequencer&) = delete;
  PlaybackSequencer& operator=(const PlaybackSequencer&) = delete;

  void SetHooks(SequencerHooks* hooks);
  PlaylistModel& Main() { return main_; }

  // Start-up: both decks get `mainDevice`, the main device is initialised on the current deck,
  // and the cut-silence flag and silence threshold are copied into both decks.
  void InitDevices(int mainDevice, bool cutSilence, float silenceThreshold);
  void SetCutSilence(bool on);
  // Shutdown: the current deck is stopped, then the other one.
  void StopDecks();

  TAudioEngine& Current() { return *decks_[current_]; }
  TAudioEngine& Other() { return *decks_[1 - current_]; }
  // Deck A / B as created (the debug window names them by role: A current, B other).
  TAudioEngine& Deck(int n) { return *decks_[n]; }
  bool IsMainDeck(const TAudioEngine* deck) const;
  void SwapDecks() { current_ = 1 - current_; }

  // --- crossfade configuration ------------------------------------------------------------
  CrossfadeTable& Crossfade() { return crossfade_; }
  const CrossfadeTable& Crossfade() const { return crossfade_; }
  TrackKindRule& KindRule() { return kindRule_; }
  SequencerSettings& Settings() { return settings_; }
  const SequencerSettings& Settings() const { return settings_; }

  // --- state --------------------------------------------------------------------------------
  bool StopRequested() const { return stopRequested_; }
  bool BlockEnding() const { return blockEnding_; }
  // New block rows were inserted after the last row of a block while it is on air: the block
  // goes on, so its end is no longer near (the new rows then play and are removed as a block).
  void BlockExtended() { blockEnding_ = false; }
  int LastStartedIndex() const { return lastStartedIndex_; }
  int CurrentKind() const { return currentKind_; }
  const QString& OnAirText() const { return onAirText_; }
  // True while PlayNextTrack is walking (and letting messages run between unplayable rows).
  bool Busy() const { return walking_; }
  // True when nothing is on air: no playing row and neither deck plays or is paused.
  bool Idle();

  // --- toggles (each pair forms a group: at most one of the two is down) ---------------------
  bool RepeatTrack() const { return repeatTrack_; }
  void SetRepeatTrack(bool down);
  bool Break() const { return break_; }
  void SetBreak(bool down);
  bool BreakOnlyOne() const { return breakOnlyOne_; }  // "Только один трек"
  void SetBreakOnlyOne(bool ticked) { breakOnlyOne_ = ticked; }
  bool RandomPlay() const { return randomPlay_; }
  void SetRandomPlay(bool down);
  bool RepeatPlaylist() const { return repeatPlaylist_; }
  void SetRepeatPlaylist(bool down);
  bool BlockOverlay() const { return blockOverlay_; }
  void SetBlockOverlay(bool shown) { blockOverlay_ = shown; }

  RandomOrder& Random() { return random_; }
  // The random order follows renumbering of Main only while Main is the active list.
  void SetMainActive(bool active) { mainActive_ = active; }

  // --- the sequencer's operations ---------------------------------------------------------------
  // 0: the selected row; 1: the following row; -1: the previous row. -1 when there is none.
  int NextIndex(int step);
  void PlayNextTrack(int step);
  void BlockCheck();
  void EngineEnded(TAudioEngine* deck) override;
  void EngineCue(TAudioEngine* deck, int cue) override;
  // A deck's file started on an estimated length was measured: its row shows the exact length.
  void EngineLengthKnown(TAudioEngine* deck) override;
  // The row that plays next as things stand (the next-row mark, else the following row), without
  // taking it; -1 when there is none or random play decides it.
  int PeekNextIndex() const;

  // --- transport ----------------------------------------------------------------------------
  void Play();
  void Stop();
  void Pause();
  void NextTrack();      // only while a row is playing
  void PreviousTrack();  // only while a row is playing
  // -5 sec / +5 sec: returns the bar position to show, -1 when the deck has no length.
  int SeekBy(int deltaMs);
  // Double-click on a Main row: marks the selected row as playing, then Play (not while the
  // block overlay is shown). False when it did nothing.
  bool PlaySelected();
  // "Этот трек будет играть следующим": the next-row mark on the selected row.
  void MarkSelectedAsNext();
  // Click on the on-air text: select the playing row (when following it) and centre on it.
  void OnAirClicked();

  // --- position bar and time labels ----------------------------------------------------------
  // truncate(position / length × 1000), or 0 when the length is below 1 or the current deck is
  // neither playing nor paused.
  int PositionBarValue();
  // Seeks the current deck to bar × length / 1000 ms (when seeking is allowed).
  void SeekToBar(int barPosition);
  struct TimeTexts {
    QString first;
    QString second;
    bool writeSecond = true;  // false while the second label is hidden
  };
  TimeTexts TimeLabels();
  void ToggleTimeShowType() { settings_.timeShowType = settings_.timeShowType == 0 ? 1 : 0; }
  void ToggleSecondTimeLabel() { settings_.showSecondTimeLabel = !settings_.showSecondTimeLabel; }
  // "Volumes: A: %d B: %d. State: A: %s B: %s" of the current and the other deck.
  QString StatusText();
  // One main-timer tick; true on every second tick, when the time labels and status are due.
  bool MainTimerTick() { return (++mainTicks_ % 2) == 0; }

  // --- volume and gain ----------------------------------------------------------------------
  // Master volume control 0..999: global stream volume (position + 1) div 10; "Volume: %d".
  QString SetMasterVolume(int position);
  // Gain control -30..+30 (position; the shown gain is its negation): amplification of both
  // decks = their kind amplification - position.
  void SetGain(int position);
  int GainPosition() const { return gainPosition_; }
  QString GainText() const;  // "%d dB" of the negated position
  void ApplyGain();
  void SetMute(bool on);
  bool Muted() const { return muted_; }
  // The gain position the profile keeps: from before muting while muted.
  int GainForProfile() const { return muted_ ? gainBeforeMute_ : gainPosition_; }

  // Renders nothing: ticks both decks' watchers once (tests and the renderer, after rendering
  // 50 ms of the offline device).
  void TickDecks();
  // The row that was started on `deck` (for event logs), -1 when none.
  int RowOnDeck(const TAudioEngine* deck) const;
  QString RowNameOnDeck(const TAudioEngine* deck) const;  // its display name, "" when gone

 private:
  enum : int { kNoRequest = -100 };
  void PlayNextTrackWalk(int step);
  void StartRow();
  void HandleMixPoint(TAudioEngine* deck, bool logCue);
  void RequestDuringWalk(int step);
  void RowRefresh(int index);
  void ShowTrackMarkers(TAudioEngine& deck);
  // Has the next row's file measured on the worker thread, so that its start need not wait.
  void MeasureNextAhead();
  bool ExpandPlaylistRow(int index, int* errorCode);
  void SetOnAirText(const QString& text);
  void Report(const QString& text);
  int DeckIndex(const TAudioEngine* deck) const;
  SequencerHooks& Hooks() { return *hooks_; }

  PlaylistModel& main_;
  SequencerHooks* hooks_;
  std::array<std::unique_ptr<TAudioEngine>, 2> decks_;
  std::array<int, 2> deckRow_{-1, -1};
  int current_ = 0;
  CrossfadeTable crossfade_;
  TrackKindRule kindRule_;
  SequencerSettings settings_;
  RandomOrder random_;
  QMetaObject::Connection renumberedConnection_;

  bool stopRequested_ = false;
  bool blockEnding_ = false;
  int lastStartedIndex_ = -1;
  int currentKind_ = kKindMusic;
  QString onAirText_;
  bool repeatTrack_ = false;
  bool break_ = false;
  bool breakOnlyOne_ = true;
  bool randomPlay_ = false;
  bool repeatPlaylist_ = false;
  bool blockOverlay_ = false;
  bool mainActive_ = true;
  int gainPosition_ = 0;
  int gainBeforeMute_ = 0;
  bool muted_ = false;
  int mainTicks_ = 0;

  // The walk over unplayable rows: while it lets messages run, requests to play are recorded
  // here and taken up by the walk itself instead of starting a second, nested walk.
  bool walking_ = false;
  int pendingStep_ = kNoRequest;
  // Cleared by the destructor, so that a walk that lets messages run notices when the window
  // (and with it the sequencer) was destroyed meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// After a list replaced Main under the track on air (playing or paused: it then has no row and no
// following one), the new list's first row is marked to follow that track, so the air goes on.
// `stateBefore` is the current deck's state from before the replacement.
void FollowTrackOnAir(PlaylistModel& main, int32_t stateBefore);
