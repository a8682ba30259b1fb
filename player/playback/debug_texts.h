#pragma once
// The texts of the player's debug window, built from the sequencer every 100 ms.
#include <QString>
#include <cstdint>

class PlaybackSequencer;

struct DebugTexts {
  QString fadeType;      // the current track kind
  QString now;           // "[" + (playing index + 1) + "]"
  QString fadeOutTime;   // fade point of the current kind, "%.1f"
  QString mixTime;       // mix point of the current kind, "%.1f"
  QString fileNameA;     // "A.FileName= %s" of the current deck
  QString fileNameB;     // "B.FileName= %s" of the other deck
  QString timeWorking;   // "%d:%.2d:%.2d" since start-up
  QString ampCount;      // AutoAmp counters of the current deck
  QString ampHigh;       // "%.3f"
  QString ampQuiet;
};

DebugTexts BuildDebugTexts(PlaybackSequencer& sequencer, int64_t msSinceStart);
