/*
 * Plays one file on a private deck while the two main decks stay on air. Open chooses the route,
 * either the second device or a split with the main decks panned right, and starts playback. Tick
 * then services the deck and calls Close once it has left the playing state. The existence of
 * deck_ is what marks the monitor as open, so the other calls test it first.
 */
#include "player/sound/prelisten_monitor.h"

#include <algorithm>
#include <cmath>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"

PrelistenMonitor::PrelistenMonitor(TAudioEngine& deckA, TAudioEngine& deckB, int mainDevice, int secondDevice)
    : a_(deckA), b_(deckB), mainDevice_(mainDevice), secondDevice_(secondDevice) {}

PrelistenMonitor::~PrelistenMonitor() { Close(); }

bool PrelistenMonitor::SecondDeviceIsOnAir() const {
  // During offline rendering only the configured numbers are compared; no device is queried.
  if (audio::OfflineRendering()) return secondDevice_ == mainDevice_;
  const int second = audio::EffectiveDevice(secondDevice_);
  if (second == 0) return false;  // "No sound" is never heard
  if (second == audio::EffectiveDevice(mainDevice_)) return true;
  // Device 1 is the system's default output, which may be the main card under another number.
  const audio::DeviceInfo a = audio::GetDeviceInfo(second), b = audio::GetDeviceInfo(audio::EffectiveDevice(mainDevice_));
  return a.exists && b.exists && a.name == b.name;
}

PrelistenMonitor::OpenResult PrelistenMonitor::Open(const QString& file, int secondaryOutput, int rearVolume,
                                                    int* errorCode) {
  if (deck_) return OpenResult::AlreadyOpen;
  const bool split = secondaryOutput == kStereoSplit;
  // Pre-listen on the transmitter's output would put the monitored file on air.
  if (!split && SecondDeviceIsOnAir()) return OpenResult::OnAirOutput;
  volume_ = std::clamp(rearVolume, 0, 100);
  deck_ = std::make_unique<TAudioEngine>(nullptr);
  if (split) {
    deck_->device = mainDevice_;
    savedPan_ = a_.pan;
    deck_->SetPan(-100);
    a_.SetPan(100);
    b_.SetPan(100);
    split_ = true;
    if (onSplit) onSplit(true);
  } else {
    audio::DeviceInit(secondDevice_, 44100, audio::kDeviceSpeakers);
    audio::SetDevice(mainDevice_);  // new on-air streams stay on the main device
    deck_->device = secondDevice_;
    deck_->SetSpeakerFlags(secondaryOutput);
  }
  fileName_ = file;
  deck_->Play(file, false);
  if (deck_->state != kStatePlay) {
    // The error code is copied before Close, which destroys the deck that holds it.
    if (errorCode) *errorCode = deck_->lastError;
    Close();
    return OpenResult::PlayError;
  }
  deck_->SetVolume(volume_);
  lengthMs_ = deck_->lengthMs;
  return OpenResult::Opened;
}

bool PrelistenMonitor::Tick() {
  if (!deck_) return false;
  deck_->WatcherTick();
  if (deck_->state != kStatePlay) {
    Close();
    return false;
  }
  return true;
}

int PrelistenMonitor::Progress() {
  if (!deck_ || lengthMs_ <= 0) return 0;
  // Position 50000 of 200000 ms gives 250; the clamp covers a position reported past the length.
  return std::clamp(int(std::lround(double(deck_->GetPosition()) / lengthMs_ * 1000.0)), 0, 1000);
}

int PrelistenMonitor::SeekToBar(int x, int width) {
  if (!deck_ || width <= 0) return 0;
  // For x = 50 on a bar 200 wide this is 250, which in a file of 180000 ms seeks to 45000 ms.
  const double perMille = double(std::clamp(x, 0, width)) * 1000.0 / width;
  deck_->SetPosition(int(std::lround(perMille * lengthMs_ / 1000.0)));
  return int(std::lround(perMille));
}

void PrelistenMonitor::SetVolume(int volume) {
  volume_ = std::clamp(volume, 0, 100);
  if (deck_) deck_->SetVolume(volume_);
}

void PrelistenMonitor::Close() {
  // Makes a second Close do nothing, for instance when the destructor follows an explicit one.
  if (!deck_) return;
  deck_->Stop();
  // The deck's device is the air's (or the second one the player keeps): it is not freed.
  deck_->Release();
  deck_.reset();
  if (split_) {
    a_.SetPan(savedPan_);
    b_.SetPan(savedPan_);
    split_ = false;
    if (onSplit) onSplit(false);
  }
  lengthMs_ = 0;
}
