#pragma once
// The database window's preview player over one engine deck: play (or resume a paused deck),
// stop, pause, the volume slider (top = loudest) and the "Left channel" output, and the 100 ms
// display of position and length. UI thread only.
#include <QString>

class TAudioEngine;
struct CatalogueRecord;

class PreviewPlayer {
 public:
  explicit PreviewPlayer(TAudioEngine& deck) : deck_(deck) {}

  // The deck's volume becomes 100 - slider position.
  void SetSliderPosition(int position);
  int SliderPosition() const { return slider_; }
  // "Left channel": every preview is panned fully left after it starts.
  void SetLeftChannel(bool left) { left_ = left; }

  // Resumes a paused deck, else plays `file`.
  void Play(const QString& file);
  void Stop();
  // Pauses a playing deck, resumes a paused one; true when the deck plays afterwards (the
  // display timer runs only then).
  bool Pause();
  bool Paused() const;

  struct Display {
    QString time;      // "%s/%s" of position and length, "00:00/00:00" when nothing plays
    int percent = 0;   // position bar
    bool playing = false;  // false: the name label is emptied
  };
  Display Tick() const;
  // Seeks to `percent` of the length.
  void SeekPercent(double percent);

  // The name label: trimmed artist " - " trimmed title, or the file's title when both are empty.
  static QString NameOf(const CatalogueRecord& record);

 private:
  TAudioEngine& deck_;
  int slider_ = 0;
  bool left_ = false;
};
