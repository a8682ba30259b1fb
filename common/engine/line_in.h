#pragma once
// TVxLineIn: the sound card's line input as a source the deck plays like a track ("line.in").
//
// Use-effects mode (not NoLineFx): the input is recorded from RecDev as 44.1 kHz stereo float and
// played through a user stream of the layer, so the deck's equalizer, effects, amplification,
// volume and spectrum apply. Without a recording device the stream plays silence.
// Bypass mode (NoLineFx): the input is only unmuted in the main output card's mixer while the row
// plays and muted when it stops (the same mixer line as the "MIC" button); no stream is made and
// the channel stays the placeholder 1.
//
// Threads: everything is for the UI thread except the user stream's callback, which runs on the
// mixing thread and touches only the recording ring.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/audio/alsa_mixer.h"
#include "common/audio/audio_types.h"
#include "common/audio/capture.h"
#include "common/engine/audio_engine.h"

// The mixer line switched by the bypassing line input and by the "MIC" button (profile keys
// RecDestination and RecControl).
struct MixerLine {
  int destination = 0;
  int source = 1;
};

// ---- The program's mixer (the module-level mixer of MainDev) ----

// The mixer of the main output's card, opened on first use for ModuleAudioSettings().mainDev
// unless one was installed. Never nullptr.
audio::SoundCardMixer& StationMixer();
// Installs the mixer (tests install a fake; nullptr: open the card's mixer again on next use).
void SetStationMixer(std::unique_ptr<audio::SoundCardMixer> mixer);
MixerLine MicrophoneLine();
void SetMicrophoneLine(MixerLine line);
// The "MIC" button and the bypassing line input: makes the microphone line audible or mutes it,
// its volumes as they are. For a selector line "audible" is written as "selected".
void SetMicrophoneAudible(bool audible);
// Left and right volume of the microphone line to `level` (0..65536, limited to the mixer's
// 65535), its mute left as it is.
void SetMixerVolume(int level);

// ---- Recording, replaceable for tests ----

// Opens recording device `device` (nullptr when there is none). Default: audio::StartRecording.
using RecorderFactory = std::function<std::unique_ptr<audio::Recorder>(int device)>;
// The mixer of the card behind recording device `device`, for choosing its input. Default: the
// ALSA mixer of that card.
using InputMixerFactory = std::function<std::unique_ptr<audio::SoundCardMixer>(int device)>;
// Empty functions restore the defaults.
void SetLineInRecording(RecorderFactory recorders, InputMixerFactory inputMixers);

// ---- The source ----

class TVxLineIn : public LineInputSource {
 public:
  TVxLineIn();
  ~TVxLineIn() override;
  TVxLineIn(const TVxLineIn&) = delete;
  TVxLineIn& operator=(const TVxLineIn&) = delete;

  // Starts recording on RecDev (44.1 kHz, stereo, float) and chooses the recording input: with
  // RecSrc -2 the first input whose name says "line" (input 0 when none does; the choice replaces
  // RecSrc), then every input off and RecSrc on.
  void Init() override;
  bool RecordingStarted() const override { return recordingStarted_; }
  void SetUseEffects(bool useEffects) override { useEffects_ = useEffects; }
  bool UseEffects() const override { return useEffects_; }
  // Bypass: the placeholder. With effects: frees the previous stream, drops the audio recorded
  // while nothing played (so the input is live) and creates the user stream.
  audio::Stream OpenChannel() override;
  audio::Stream Channel() const override { return channel_; }
  void Start() override;
  void Stop() override;
  void SetSpeakerFlags(int32_t flags) override;

  // The source's fields.
  int32_t BytesAvailable() const { return bytesAvailable_; }
  uint16_t InputSetting() const { return inputSetting_; }
  int32_t ChannelVolume() const { return channelVolume_; }
  int32_t SpeakerFlags() const { return speakerFlags_; }

  // Installs TVxLineIn as the program's line input for InitDevice (SetLineInputFactory).
  static void Install();

 private:
  struct StreamContext;
  static int StreamProc(audio::Stream stream, float* samples, int frames, void* user);
  void FreeChannel();

  int32_t bytesAvailable_ = 0;
  audio::Stream channel_ = kLineInputPlaceholder;
  uint16_t inputSetting_ = 0;
  int32_t channelVolume_ = 0;
  int32_t speakerFlags_ = 0;
  bool recordingStarted_ = false;
  std::unique_ptr<audio::Recorder> recording_;
  bool useEffects_ = true;
  std::unique_ptr<StreamContext> context_;
};
