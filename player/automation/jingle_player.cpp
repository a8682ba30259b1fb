/*
 * Plays one file on its own deck and holds the music down meanwhile. Start takes the hold only
 * after the deck reports that it plays, Tick updates the progress, and Close gives up both hold
 * and deck.
 */
#include "player/automation/jingle_player.h"

#include <algorithm>

#include "common/engine/audio_engine.h"

JinglePlayer::JinglePlayer(JingleKind kind, const QString& file, const QString& caption, MusicLevelControl& music,
                           int musicLevel, const JingleOutput& output)
    : kind_(kind), file_(file), caption_(caption), music_(music), musicLevel_(std::clamp(musicLevel, 0, 100)) {
  deck_ = std::make_unique<TAudioEngine>(nullptr);
  deck_->device = output.device;
  deck_->SetSpeakerFlags(output.speakerFlags);
}

JinglePlayer::~JinglePlayer() { Close(); }

bool JinglePlayer::Start(int volume) {
  deck_->cutSilence = false;
  deck_->Play(file_, false);
  if (!Playing()) return false;
  if (kind_ == JingleKind::Jingle && volume >= 0) deck_->SetVolume(std::clamp(volume, 0, 100));
  // At 100 no hold is taken; holder_ stays kNoHolder and the Release in Close has no effect.
  if (musicLevel_ < 100) holder_ = music_.Hold(musicLevel_);
  return true;
}

bool JinglePlayer::Playing() const { return !closed_ && deck_->state == kStatePlay; }

int JinglePlayer::LengthMs() const { return deck_->lengthMs; }

int JinglePlayer::LastError() const { return deck_->lastError; }

bool JinglePlayer::Tick() {
  if (closed_) return false;
  deck_->WatcherTick();
  // An unknown length leaves the progress as it was. The product needs 64 bits: 3,000,000 × 1000
  // overflows an int. Position 30,000 of 120,000 gives 250.
  if (deck_->lengthMs != 0)
    progress_ = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(deck_->GetPosition()) * 1000 / deck_->lengthMs, 0, 1000));
  return Playing();
}

void JinglePlayer::SetVolume(int volume) { deck_->SetVolume(std::clamp(volume, 0, 100)); }

void JinglePlayer::Close() {
  if (closed_) return;
  closed_ = true;
  music_.Release(holder_);
  holder_ = MusicLevelControl::kNoHolder;
  // Release stops the deck without freeing the output device the main decks play on.
  deck_->Release();
}
