#pragma once
// The values of the Crossfade tab's fourteen controls (seven check boxes, seven spin edits) and
// their exchange with the crossfade table: entries 1..3 only; entry 0 stays zero and entry 4
// belongs to the rows with their own point.
#include <array>

#include "player/playback/crossfade_table.h"

struct CrossfadeTabValues {
  // In the order of the tab: musin, musmix, musfade, admix, adfade, jinmix, jinfade.
  enum Control { MusicFadeIn, MusicMix, MusicFade, AdMix, AdFade, JingleMix, JingleFade, kCount };
  std::array<double, kCount> seconds{};
  std::array<bool, kCount> on{};

  // What the controls show for a table: one decimal, 0..10 (the spin edits' range).
  static CrossfadeTabValues FromTable(const CrossfadeTable& table);
  // Every change of any control copies all fourteen into entries 1..3 at once.
  void ApplyTo(CrossfadeTable& table) const;
  // The spin edits' rounding: one decimal, clamped into 0..10.
  static double SpinValue(double seconds);
};
