#pragma once
// The pre-listen monitor: a row's file played off air on a deck of its own, either on the second
// output device with the chosen speakers, or ("Stereo Split") on the main device in the left
// channel while both main decks are moved to the right. One monitor at a time; closing it gives
// the main decks back the pan they had. The "Monitor" window wires its bar, volume slider and
// Cancel to this class and calls Tick from its 50 ms timer.
// UI thread only.
#include <QString>
#include <functional>
#include <memory>

class TAudioEngine;

// SecondaryOutput: 1 is stereo split, anything else the speaker flags of the second device.
constexpr int kStereoSplit = 1;

class PrelistenMonitor {
 public:
  enum class OpenResult {
    Opened,
    AlreadyOpen,  // one monitor at a time
    OnAirOutput,  // the second device is the main one and there is no stereo split: refused
    PlayError,    // the file could not be played (errorCode says why)
  };

  // `deckA` / `deckB`: the main decks; `mainDevice` / `secondDevice`: system.ini MainDev and
  // SecondDev.
  PrelistenMonitor(TAudioEngine& deckA, TAudioEngine& deckB, int mainDevice, int secondDevice);
  ~PrelistenMonitor();

  // Opens the monitor on `file` with the profile's SecondaryOutput and RearVolume.
  OpenResult Open(const QString& file, int secondaryOutput, int rearVolume, int* errorCode = nullptr);
  bool IsOpen() const { return deck_ != nullptr; }
  // The 50 ms tick: false when the file ended (the monitor is closed then).
  bool Tick();
  // 0..1000 of the file played; 0 when the length is unknown.
  int Progress();
  // A click at x of a bar `width` wide: seeks there and returns the bar's new position.
  int SeekToBar(int x, int width);
  // RearVolume: the monitor's volume now and of the next monitor.
  void SetVolume(int volume);
  int Volume() const { return volume_; }
  // Stops the monitor deck and, in stereo split, gives the main decks back their pan.
  void Close();
  // Called when the monitor opens in stereo split (true) and when it closes (false): the main
  // pan slider is disabled while the air is moved to the right.
  std::function<void(bool splitting)> onSplit;

  TAudioEngine* Deck() const { return deck_.get(); }
  const QString& FileName() const { return fileName_; }
  int LengthMs() const { return lengthMs_; }
  // True when the second device plays on the same output as the main one.
  bool SecondDeviceIsOnAir() const;

 private:
  TAudioEngine& a_;
  TAudioEngine& b_;
  int mainDevice_;
  int secondDevice_;
  std::unique_ptr<TAudioEngine> deck_;
  QString fileName_;
  int lengthMs_ = 0;
  int volume_ = 100;
  bool split_ = false;
  int savedPan_ = 0;
};
