/*
 * Takes a snapshot of the sequencer as display strings. Kind, index and crossfade points come from
 * the sequencer and its table, and the AutoAmp numbers from the current deck's processing object.
 * Nothing is kept between calls.
 */
#include "player/playback/debug_texts.h"

#include "common/engine/deck_sound.h"
#include "player/playback/sequencer.h"

DebugTexts BuildDebugTexts(PlaybackSequencer& sequencer, int64_t msSinceStart) {
  DebugTexts t;
  const int kind = sequencer.CurrentKind();
  // An out-of-range kind shows the music entry's points, though fadeType still prints the raw
  // number.
  const CrossfadeEntry& entry = sequencer.Crossfade().entry[kind >= 0 && kind < kTrackKindCount ? kind : kKindMusic];
  t.fadeType = QString::number(kind);
  t.now = QStringLiteral("[%1]").arg(sequencer.Main().PlayingIndex() + 1);
  t.fadeOutTime = QString::asprintf("%.1f", static_cast<double>(entry.fadePoint));
  t.mixTime = QString::asprintf("%.1f", static_cast<double>(entry.mixPoint));
  t.fileNameA = sequencer.Current().FileNameText(QStringLiteral("A"));
  t.fileNameB = sequencer.Other().FileNameText(QStringLiteral("B"));
  const int64_t seconds = msSinceStart / 1000;
  // 3725000 ms gives 1:02:05; hours are not wrapped at 24.
  t.timeWorking = QString::asprintf("%d:%.2d:%.2d", static_cast<int>(seconds / 3600),
                                    static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
  int32_t count = 0;
  float high = 0;
  int32_t quiet = 0;
  // With processing that is not a DeckSound the numbers stay 0.
  if (auto* sound = dynamic_cast<DeckSound*>(sequencer.Current().Processing())) {
    AutoAmpState& state = sound->AutoAmpBlock();
    count = state.n.load();
    high = state.P.load();
    quiet = state.q.load();
  }
  t.ampCount = QString::number(count);
  t.ampHigh = QString::asprintf("%.3f", static_cast<double>(high));
  t.ampQuiet = QString::number(quiet);
  return t;
}
