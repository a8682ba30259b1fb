/*
 * Ties the jingles, the schedule and the music level to one sequencer, driven by timers or by
 * Tick.
 */
#include "player/automation/player_automation.h"

#include "player/playback/sequencer.h"

PlayerAutomation::PlayerAutomation(PlaybackSequencer& sequencer, ScheduleClock* clock)
    : jingles_(music_), actions_(sequencer, jingles_), runner_(schedule_, actions_, clock) {
  music_.AddDeck(&sequencer.Deck(0));
  music_.AddDeck(&sequencer.Deck(1));
  jingles_.SetOutput({sequencer.Deck(0).device, sequencer.Deck(0).speakerFlags});
}

PlayerAutomation::~PlayerAutomation() { Shutdown(); }

void PlayerAutomation::StartTimers() {
  runner_.StartTimer();
  jingles_.StartTimer();
}

void PlayerAutomation::Tick() {
  jingles_.Tick();
  runner_.Tick();
}

void PlayerAutomation::Shutdown() {
  // The schedule stops first so that it starts nothing more; the decks are cleared last because
  // closing the players raises their level again.
  runner_.SetRunning(false);
  jingles_.CloseAll();
  music_.ClearDecks();
}
