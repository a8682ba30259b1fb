#pragma once
// The sound processing a deck carries: the graphic equalizer and the effect slots (reverb, echo,
// distortion, AutoAmp, echo 2). Pan, tempo, rate, pitch, levels and spectrum are operations of the
// deck itself (audio_engine.h).
//
// DeckSound is the deck's DeckProcessing: Play and Stop call it at fixed steps so that the
// equalizer follows every new output stream and the effects are taken off a stream before it
// goes. Each effect object lives in the DeckSound, which outlives the deck's streams, and runs as
// a DSP of the output stream:
//   AutoAmp 100, equalizer 60, (the deck's amplification 50), reverb / echo / echo 2 /
//   distortion 49.
//
// Threads: every function here is for the UI thread. The DSPs run on the mixing thread and read
// their parameters through lock-free mailboxes and atomics only.
#include <array>
#include <memory>

#include "common/audio/audio_types.h"
#include "common/audio/effects/auto_amp.h"
#include "common/audio/effects/distortion.h"
#include "common/audio/effects/echo.h"
#include "common/audio/effects/equalizer.h"
#include "common/audio/effects/reverb.h"
#include "common/engine/audio_engine.h"

enum class DeckEffect { Reverb, Echo, Distortion, AutoAmp, Echo2 };
constexpr int kDeckEffectCount = 5;

constexpr int kAutoAmpPriority = 100;
constexpr int kEqualizerPriority = 60;
constexpr int kEffectPriority = 49;
// Bandwidth of every equalizer band, in octaves.
constexpr float kEqualizerBandwidth = 2.5f;

class DeckSound : public DeckProcessing {
 public:
  DeckSound();
  ~DeckSound() override;
  DeckSound(const DeckSound&) = delete;
  DeckSound& operator=(const DeckSound&) = delete;

  // Every deck created from now on carries a DeckSound (SetDeckProcessingFactory).
  static void Install();

  void ClearEffectFlags(TAudioEngine& deck) override;
  void OutputCreated(TAudioEngine& deck, audio::Stream output) override;
  void OutputOpened(TAudioEngine& deck, audio::Stream output) override;
  void OutputClosing(TAudioEngine& deck, audio::Stream output) override;

  // The equalizer and the stream it is installed on (None when it is not).
  PeakingEqualizer& Equalizer() { return equalizer_.effect; }
  audio::Stream EqualizerStream() const { return equalizer_.stream; }
  void InstallEqualizer(audio::Stream output);
  void RemoveEqualizer();

  // The effect slots: attach to the deck's output stream (if not attached), detach (remove it
  // from the stream if attached, then clear the flag). True from Attach when the effect is on the
  // stream; an effect the layer refuses stays detached and may be tried again.
  bool Attach(TAudioEngine& deck, DeckEffect effect);
  void Detach(DeckEffect effect);
  bool Attached(DeckEffect effect) const;
  audio::Dsp Handle(DeckEffect effect) const;

  // The deck's copies of the effect records; setting one also hands it to the attached effect.
  void SetParameters(const ReverbParameters& parameters);
  void SetParameters(const EchoParameters& parameters);
  void SetParameters(const DistortionParameters& parameters);
  void SetParameters(const AutoAmpParameters& parameters);
  void SetParameters(const Echo2Parameters& parameters);
  const ReverbParameters& Reverb() const { return reverb_.effect.Parameters(); }
  const EchoParameters& Echo() const { return echo_.effect.Parameters(); }
  const DistortionParameters& Distortion() const { return distortion_.effect.Parameters(); }
  const AutoAmpParameters& AutoAmp() const { return autoAmpParameters_; }
  const Echo2Parameters& Echo2() const { return echo2_.effect.Parameters(); }

  // AutoAmp's state block (the debug window shows n, P and q; the read-out shows g).
  AutoAmpState& AutoAmpBlock() { return autoAmp_; }
  // g = 1, n = q = 0, P = 0 and the deck's four AutoAmp parameters copied into the block.
  void ResetAutoAmp();

 private:
  // An effect of the project, run as a DSP of one stream.
  template <typename Effect>
  struct EffectSlot {
    Effect effect;
    int sampleRate = 0;  // what it was prepared for; the DSP passes other blocks through
    int channels = 0;
    audio::Stream stream = audio::Stream::None;
    audio::Dsp handle = audio::Dsp::None;
    bool attached = false;
  };
  struct AutoAmpSlot {
    audio::Stream stream = audio::Stream::None;
    audio::Dsp handle = audio::Dsp::None;
    bool attached = false;
  };

  template <typename Effect>
  static void EffectDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int sampleRate,
                        void* user);
  static void AutoAmpDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int sampleRate,
                         void* user);
  template <typename Effect>
  static bool AttachSlot(EffectSlot<Effect>& slot, audio::Stream output, int priority);
  template <typename Effect>
  static void DetachSlot(EffectSlot<Effect>& slot);

  EffectSlot<PeakingEqualizer> equalizer_;
  EffectSlot<ReverbEffect> reverb_;
  EffectSlot<EchoEffect> echo_;
  EffectSlot<DistortionEffect> distortion_;
  EffectSlot<Echo2Effect> echo2_;
  AutoAmpSlot autoAmpSlot_;
  AutoAmpParameters autoAmpParameters_;
  AutoAmpState autoAmp_;
};

// The deck's DeckSound; nullptr when the deck carries none (DeckSound::Install not called).
DeckSound* SoundOf(TAudioEngine& deck);

// ---- Equalizer (the deck's gains live in deck.equalizerGains) ----

// Installs the equalizer on the deck's output: the parameter block gets the output's rate,
// bandwidth 2.5 octaves, Q 0 and gain 0, and every band 0..last band its centre Freq i at 0 dB.
void SetupEqualizer(TAudioEngine& deck);
// SetBandGain for every band with the deck's stored gain.
void ApplyEqualizerGains(TAudioEngine& deck);
// SetBandGain with 0 dB for every band; the stored gains become 0 too.
void ResetEqualizer(TAudioEngine& deck);
// Sets one band (0..11; others are ignored) and stores the value in the deck's gain array.
void SetBandGain(TAudioEngine& deck, int band, int db);

// ---- Effect slots ----

bool AttachEffect(TAudioEngine& deck, DeckEffect effect);
void DetachEffect(TAudioEngine& deck, DeckEffect effect);
bool EffectAttached(TAudioEngine& deck, DeckEffect effect);
// AutoAmp's gain for the "AutoAmp:" read-out (1 when the deck carries no DeckSound).
float AutoAmpGainOf(TAudioEngine& deck);
