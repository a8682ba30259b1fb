/*
 * Gives the decks the lowest level held: holds of 40 and 70 give 40, then 70 once the first is
 * released.
 */
#include "player/automation/music_level.h"

#include <algorithm>

#include "common/engine/audio_engine.h"

void MusicLevelControl::AddDeck(TAudioEngine* deck) {
  decks_.push_back(deck);
  // A deck added while a hold is open takes the lowered level at once, not at the next change.
  deck->SetMusicLevel(Level());
}

MusicLevelControl::Holder MusicLevelControl::Hold(int level) {
  const Holder holder = next_++;
  holders_[holder] = std::clamp(level, 0, 100);
  Apply();
  return holder;
}

void MusicLevelControl::Release(Holder holder) {
  if (holders_.erase(holder) > 0) Apply();
}

int MusicLevelControl::Level() const {
  int level = 100;
  for (const auto& [holder, held] : holders_) level = std::min(level, held);
  return level;
}

void MusicLevelControl::Apply() {
  const int level = Level();
  for (TAudioEngine* deck : decks_) deck->SetMusicLevel(level);
}
