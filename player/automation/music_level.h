#pragma once
// The music level of the two main decks while files play over the air. Every open jingle window
// (with "JVol" below 100) and every schedule window that plays over the air holds a level; the
// decks get the lowest level held, and 100 once the last holder lets go, so one window closing
// never brings the music back under another that is still playing. UI thread only.
#include <map>
#include <vector>

class TAudioEngine;

class MusicLevelControl {
 public:
  using Holder = int;
  static constexpr Holder kNoHolder = 0;

  // The decks whose MusicLevel follows (the two main decks).
  void AddDeck(TAudioEngine* deck);
  void ClearDecks() { decks_.clear(); }

  Holder Hold(int level);
  // Letting go of kNoHolder or of a holder twice does nothing.
  void Release(Holder holder);
  int Level() const;
  int HolderCount() const { return static_cast<int>(holders_.size()); }

 private:
  void Apply();
  std::map<Holder, int> holders_;
  std::vector<TAudioEngine*> decks_;
  Holder next_ = 1;
};
