#pragma once
// What a JinglePlayerWindow does, without the window: it plays one file on a deck of its own on
// the main output (with the main output's speaker assignment), over the music of the main decks,
// and lowers the music while it plays. An ordinary jingle (marker 100) plays at the jingle
// volume and lowers the music to "JVol" when that is below 100; a schedule window (marker 99)
// keeps the deck's own volume and lowers the music to the event's level. The music is lowered
// only once the file really plays: a file that cannot be played leaves it alone. UI thread only.
#include <QString>
#include <memory>

#include "player/automation/music_level.h"

class TAudioEngine;

enum class JingleKind { Jingle = 100, Schedule = 99 };

struct JingleOutput {
  int device = 1;
  int speakerFlags = 0;
};

class JinglePlayer {
 public:
  // `musicLevel`: the level the music goes to while this plays (100: left alone).
  JinglePlayer(JingleKind kind, const QString& file, const QString& caption, MusicLevelControl& music,
               int musicLevel, const JingleOutput& output);
  ~JinglePlayer();
  JinglePlayer(const JinglePlayer&) = delete;
  JinglePlayer& operator=(const JinglePlayer&) = delete;

  // Showing: silence cutting off, the file starts; an ordinary jingle at `volume`. False when
  // the file cannot be played (the window then closes at its first tick).
  bool Start(int volume);
  // The 50 ms tick: the deck's watcher, then the progress. False once the file no longer plays.
  bool Tick();
  // position / length × 1000, 0 while the length is not known.
  int Progress() const { return progress_; }
  // The volume slider: this jingle's deck at once.
  void SetVolume(int volume);
  // Stops the deck and frees it without touching the main output, and lets go of the music
  // level. Runs once.
  void Close();
  bool Closed() const { return closed_; }
  bool Playing() const;

  JingleKind Kind() const { return kind_; }
  const QString& File() const { return file_; }
  const QString& Caption() const { return caption_; }
  int LengthMs() const;
  TAudioEngine& Deck() { return *deck_; }
  int LastError() const;

 private:
  JingleKind kind_;
  QString file_;
  QString caption_;
  MusicLevelControl& music_;
  int musicLevel_;
  std::unique_ptr<TAudioEngine> deck_;
  MusicLevelControl::Holder holder_ = MusicLevelControl::kNoHolder;
  int progress_ = 0;
  bool closed_ = false;
};
