/*
 * Converts between the crossfade table's float seconds and two parallel arrays indexed by Control.
 * FromTable fills the arrays from the table and ApplyTo writes them back. Both send each time
 * through SpinValue, so the entries that have passed through the tab hold rounded values.
 */
#include "player/playback/crossfade_tab.h"

#include <algorithm>
#include <cmath>

double CrossfadeTabValues::SpinValue(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  // 3.14 gives 3.1 and 12.7 gives 10; NaN has to be caught before this, because clamp would pass
  // it on.
  return std::round(std::clamp(seconds, 0.0, 10.0) * 10.0) / 10.0;
}

CrossfadeTabValues CrossfadeTabValues::FromTable(const CrossfadeTable& table) {
  CrossfadeTabValues v;
  const CrossfadeEntry& music = table.entry[kKindMusic];
  const CrossfadeEntry& ad = table.entry[kKindAdvertisement];
  const CrossfadeEntry& jingle = table.entry[kKindJingle];
  // Filled by position, so the order must match Control, whose names ApplyTo uses as indexes.
  v.seconds = {SpinValue(music.fadeIn), SpinValue(music.mixPoint), SpinValue(music.fadePoint),
               SpinValue(ad.mixPoint),  SpinValue(ad.fadePoint),   SpinValue(jingle.mixPoint),
               SpinValue(jingle.fadePoint)};
  v.on = {music.fadeInOn, music.mixOn, music.fadeOn, ad.mixOn, ad.fadeOn, jingle.mixOn, jingle.fadeOn};
  return v;
}

void CrossfadeTabValues::ApplyTo(CrossfadeTable& table) const {
  auto f = [this](Control c) { return static_cast<float>(SpinValue(seconds[c])); };
  CrossfadeEntry& music = table.entry[kKindMusic];
  music.fadeIn = f(MusicFadeIn);
  music.fadeInOn = on[MusicFadeIn];
  music.mixPoint = f(MusicMix);
  music.mixOn = on[MusicMix];
  music.fadePoint = f(MusicFade);
  music.fadeOn = on[MusicFade];
  CrossfadeEntry& ad = table.entry[kKindAdvertisement];
  ad.mixPoint = f(AdMix);
  ad.mixOn = on[AdMix];
  ad.fadePoint = f(AdFade);
  ad.fadeOn = on[AdFade];
  CrossfadeEntry& jingle = table.entry[kKindJingle];
  jingle.mixPoint = f(JingleMix);
  jingle.mixOn = on[JingleMix];
  jingle.fadePoint = f(JingleFade);
  jingle.fadeOn = on[JingleFade];
}
