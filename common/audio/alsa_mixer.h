#pragma once
// The sound card's mixer: the lines that the "MIC" button and the bypassing line input switch.
//
// The mixer is seen as a Windows-style mixer: destination lines (the speakers, the
// recording input), each with source lines that have a left and a right volume (0..65535) and a
// mute. On a recording destination a source's "mute" is its selector: true means the source is
// selected for recording. The ALSA implementation maps the simple-mixer elements of one card onto
// that: destination 0 (speakers) holds the elements with a playback control other than "Master",
// destination 1 (recording) those with a capture control.
//
// Threads: UI thread only. Nothing here touches the audio thread.
#include <QString>
#include <memory>

namespace audio {

// Component types of destination lines (the Windows mixer's numbers, which the settings page
// looks for).
constexpr int kMixerDestinationSpeakers = 4;
constexpr int kMixerDestinationRecording = 7;

struct MixerLineState {
  int left = 0;            // 0..65535
  int right = 0;           // 0..65535
  bool mute = false;       // for a selector: true = selected
  bool selector = false;   // the line's mute control is a selector (recording sources)
};

class SoundCardMixer {
 public:
  virtual ~SoundCardMixer() = default;
  virtual QString ProductName() const = 0;
  virtual int DestinationCount() const = 0;
  // Component type (kMixerDestination...) and name of a destination; 0 and "" when it does not exist.
  virtual int DestinationType(int destination) const = 0;
  virtual QString DestinationName(int destination) const = 0;
  virtual int SourceCount(int destination) const = 0;
  virtual QString SourceName(int destination, int source) const = 0;
  // False (and `state` untouched) when the line does not exist.
  virtual bool ReadLine(int destination, int source, MixerLineState* state) = 0;
  // Writes a line's volumes (0..65535, larger values are limited) and mute (0 or 1); -1 leaves a
  // value as it is. False when the line does not exist.
  virtual bool WriteLine(int destination, int source, int left, int right, int mute) = 0;
};

// The simple mixer of the ALSA card `cardName` ("default", "hw:0", ...). A card that cannot be
// opened gives a mixer without lines, on which every operation does nothing.
std::unique_ptr<SoundCardMixer> OpenAlsaMixer(const QString& cardName);

// The ALSA card name behind an output (or recording) device name of the layer: "hw:N" when the
// name carries "(hw:N,M)", otherwise "default".
QString AlsaCardOfDeviceName(const QString& deviceName);

// The mixer of the card that plays output device `device` (the station mixer of MainDev).
std::unique_ptr<SoundCardMixer> OpenOutputDeviceMixer(int device);

}  // namespace audio
