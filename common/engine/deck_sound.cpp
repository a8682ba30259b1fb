/*
 * Runs a deck's equalizer, effects and automatic gain as DSPs on its output stream. Each DSP gets
 * a pointer to a slot or state block inside the deck's DeckSound, so that object has to outlive
 * the installation. On a new output, the equalizer bands are configured, the DSP is installed and
 * the deck's stored gains are applied, in that order; effects wait for AttachEffect. The free
 * functions at the end reach the DeckSound through the deck and do without it when there is none.
 * Equalizer gains are kept in the deck, so they survive a change of stream.
 */
#include "common/engine/deck_sound.h"

#include <algorithm>

#include "common/audio/audio_stream.h"

namespace {

// The deck's output as a stream the layer can run DSPs on (not the bypass placeholder).
bool RealStream(audio::Stream stream) {
  // kLineInputPlaceholder is a nonzero handle, so testing against None alone would let the
  // bypassed line input through as a stream.
  return stream != audio::Stream::None && stream != kLineInputPlaceholder;
}

}  // namespace

// ---- DeckSound ----

DeckSound::DeckSound() = default;

DeckSound::~DeckSound() {
  // The streams normally went with the deck's Stop; a DSP still installed is taken off here so
  // that it never runs on freed effects.
  RemoveEqualizer();
  for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Distortion, DeckEffect::AutoAmp,
                            DeckEffect::Echo2})
    Detach(effect);
}

// The lambda captures nothing, which lets it convert to the plain function pointer the factory
// type requires. Decks created before this call don't get a DeckSound from it.
void DeckSound::Install() {
  SetDeckProcessingFactory([](TAudioEngine&) -> std::unique_ptr<DeckProcessing> { return std::make_unique<DeckSound>(); });
}

template <typename Effect>
void DeckSound::EffectDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int sampleRate,
                          void* user) {
  // The user pointer is the slot given to SetDsp; it must be the slot of the same Effect type,
  // since the cast can't check that. A block of another shape is left unprocessed.
  auto* slot = static_cast<EffectSlot<Effect>*>(user);
  // Buffers were sized for this shape when the effect was attached.
  if (channels != slot->channels || sampleRate != slot->sampleRate || frames <= 0) return;
  slot->effect.Process(samples, size_t(frames));
}

void DeckSound::AutoAmpDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int, void* user) {
  if (frames <= 0 || channels <= 0) return;
  // AutoAmpProcess takes a count of single samples, not frames: 480 frames in 2 channels are
  // passed as 960.
  AutoAmpProcess(*static_cast<AutoAmpState*>(user), samples, size_t(frames) * size_t(channels));
}

template <typename Effect>
bool DeckSound::AttachSlot(EffectSlot<Effect>& slot, audio::Stream output, int priority) {
  // An attached slot reports success without looking at `output`. Moving it to another stream
  // therefore needs a DetachSlot first.
  if (slot.attached) return true;
  audio::StreamInfo info;
  if (!RealStream(output) || !audio::GetInfo(output, &info) || info.sampleRate <= 0 || info.channels <= 0)
    return false;
  // Not running anywhere now, so its buffers may be rebuilt for this stream.
  slot.effect.Prepare(info.sampleRate, info.channels);
  // The shape is recorded before SetDsp because the mixing thread may call EffectDsp as soon as
  // the DSP is installed, and EffectDsp compares each block with these fields.
  slot.sampleRate = info.sampleRate;
  slot.channels = info.channels;
  slot.handle = audio::SetDsp(output, &DeckSound::EffectDsp<Effect>, &slot, priority);
  // If SetDsp fails, the slot ends up with no handle and no stream, as after DetachSlot, and a
  // later attach can try again.
  slot.attached = slot.handle != audio::Dsp::None;
  slot.stream = slot.attached ? output : audio::Stream::None;
  return slot.attached;
}

template <typename Effect>
void DeckSound::DetachSlot(EffectSlot<Effect>& slot) {
  // Removal uses the stream remembered at attach time, since the deck's outputChannel may have
  // changed by then. A second detach does nothing beyond clearing the fields again.
  if (slot.attached) audio::RemoveDsp(slot.stream, slot.handle);
  slot.attached = false;
  slot.handle = audio::Dsp::None;
  slot.stream = audio::Stream::None;
}

// Removing first is what makes the equalizer follow a new stream: AttachSlot would otherwise
// return early and leave it on the old one. If the new output is not a real stream, the equalizer
// ends up detached.
void DeckSound::InstallEqualizer(audio::Stream output) {
  RemoveEqualizer();
  AttachSlot(equalizer_, output, kEqualizerPriority);
}

void DeckSound::RemoveEqualizer() { DetachSlot(equalizer_); }

bool DeckSound::Attach(TAudioEngine& deck, DeckEffect effect) {
  const audio::Stream output = deck.outputChannel;
  switch (effect) {
    case DeckEffect::Reverb: return AttachSlot(reverb_, output, kEffectPriority);
    case DeckEffect::Echo: return AttachSlot(echo_, output, kEffectPriority);
    case DeckEffect::Distortion: return AttachSlot(distortion_, output, kEffectPriority);
    case DeckEffect::Echo2: return AttachSlot(echo2_, output, kEffectPriority);
    case DeckEffect::AutoAmp:
      // AutoAmp has its own slot type without a Prepare step or a recorded shape, because
      // AutoAmpDsp works from the block's own frame and channel counts.
      if (autoAmpSlot_.attached) return true;
      if (!RealStream(output)) return false;
      autoAmpSlot_.handle = audio::SetDsp(output, &DeckSound::AutoAmpDsp, &autoAmp_, kAutoAmpPriority);
      autoAmpSlot_.attached = autoAmpSlot_.handle != audio::Dsp::None;
      autoAmpSlot_.stream = autoAmpSlot_.attached ? output : audio::Stream::None;
      return autoAmpSlot_.attached;
  }
  return false;
}

void DeckSound::Detach(DeckEffect effect) {
  switch (effect) {
    case DeckEffect::Reverb: DetachSlot(reverb_); break;
    case DeckEffect::Echo: DetachSlot(echo_); break;
    case DeckEffect::Distortion: DetachSlot(distortion_); break;
    case DeckEffect::Echo2: DetachSlot(echo2_); break;
    case DeckEffect::AutoAmp:
      if (autoAmpSlot_.attached) audio::RemoveDsp(autoAmpSlot_.stream, autoAmpSlot_.handle);
      // Assigning a fresh slot clears the handle, stream and flag together; the gain state in
      // autoAmp_ is separate and stays.
      autoAmpSlot_ = AutoAmpSlot{};
      break;
  }
}

bool DeckSound::Attached(DeckEffect effect) const {
  switch (effect) {
    case DeckEffect::Reverb: return reverb_.attached;
    case DeckEffect::Echo: return echo_.attached;
    case DeckEffect::Distortion: return distortion_.attached;
    case DeckEffect::Echo2: return echo2_.attached;
    case DeckEffect::AutoAmp: return autoAmpSlot_.attached;
  }
  return false;
}

// Gives Dsp::None for an effect that is not attached, because detaching clears the handle.
audio::Dsp DeckSound::Handle(DeckEffect effect) const {
  switch (effect) {
    case DeckEffect::Reverb: return reverb_.handle;
    case DeckEffect::Echo: return echo_.handle;
    case DeckEffect::Distortion: return distortion_.handle;
    case DeckEffect::Echo2: return echo2_.handle;
    case DeckEffect::AutoAmp: return autoAmpSlot_.handle;
  }
  return audio::Dsp::None;
}

void DeckSound::SetParameters(const ReverbParameters& parameters) { reverb_.effect.SetParameters(parameters); }
void DeckSound::SetParameters(const EchoParameters& parameters) { echo_.effect.SetParameters(parameters); }
void DeckSound::SetParameters(const DistortionParameters& parameters) { distortion_.effect.SetParameters(parameters); }
void DeckSound::SetParameters(const Echo2Parameters& parameters) { echo2_.effect.SetParameters(parameters); }
// Unlike the effects above, AutoAmp only stores its parameters here. They are used when
// ResetAutoAmp runs, and the delay also when the next output is opened.
void DeckSound::SetParameters(const AutoAmpParameters& parameters) { autoAmpParameters_ = parameters; }

void DeckSound::ResetAutoAmp() { AutoAmpReset(autoAmp_, autoAmpParameters_); }

// This takes the DSPs off the stream rather than only clearing flags. The equalizer is left in
// place, and the effect objects keep their parameters for the next attach.
void DeckSound::ClearEffectFlags(TAudioEngine&) {
  for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Distortion, DeckEffect::AutoAmp,
                            DeckEffect::Echo2})
    Detach(effect);
}

// The stream argument is ignored in favour of deck.outputChannel, so the deck must have stored the
// new stream there before calling. Setup comes first because it writes every band with gain 0 and
// installs the equalizer; SetBandGain reaches the filter only once that is done.
void DeckSound::OutputCreated(TAudioEngine& deck, audio::Stream) {
  SetupEqualizer(deck);
  ApplyEqualizerGains(deck);
}

// The window is based on float samples, 4 bytes each: 44100 Hz in 2 channels gives 352800 bytes
// per second. Without stream information the rate passed on is 0.
void DeckSound::OutputOpened(TAudioEngine&, audio::Stream output) {
  audio::StreamInfo info;
  const double bytesPerSecond =
      audio::GetInfo(output, &info) ? double(info.sampleRate) * info.channels * double(sizeof(float)) : 0.0;
  autoAmp_.W.store(AutoAmpWindow(bytesPerSecond, autoAmpParameters_.delaySeconds), std::memory_order_relaxed);
}

// The equalizer is removed only if it sits on the stream being closed, whereas the effects are
// detached from whatever stream they are on.
void DeckSound::OutputClosing(TAudioEngine&, audio::Stream output) {
  if (equalizer_.attached && equalizer_.stream == output) RemoveEqualizer();
  // Anything still on the stream goes with it; the flags say so.
  for (DeckEffect effect : {DeckEffect::Reverb, DeckEffect::Echo, DeckEffect::Distortion, DeckEffect::AutoAmp,
                            DeckEffect::Echo2})
    Detach(effect);
}

// Gives nullptr both for a deck without processing and for one with another DeckProcessing
// implementation; callers have to handle that.
DeckSound* SoundOf(TAudioEngine& deck) { return dynamic_cast<DeckSound*>(deck.Processing()); }

// ---- Equalizer ----

void SetupEqualizer(TAudioEngine& deck) {
  const AudioSettings& settings = ModuleAudioSettings();
  audio::StreamInfo info;
  const int rate = RealStream(deck.outputChannel) && audio::GetInfo(deck.outputChannel, &info) ? info.sampleRate : 0;
  EqualizerParameters& block = deck.equalizerParameters;
  block.sampleRate = rate;
  block.bandwidth = kEqualizerBandwidth;
  block.q = 0;
  block.gain = 0;
  DeckSound* sound = SoundOf(deck);
  // With lastBand 4, bands 0 to 4 get their configured centre here and 5 to 11 are flattened
  // below. With lastBand -1 this loop is skipped and all twelve are flattened.
  for (int band = 0; band <= settings.lastBand && band < kMaxEqualizerBands; ++band) {
    block.band = band;
    block.centre = float(settings.freq[size_t(band)]);
    if (sound) sound->Equalizer().SetBand(band, {block.centre, block.bandwidth, block.gain});
  }
  // Bands past the last one stay flat, whatever an earlier layout left in them.
  for (int band = settings.lastBand + 1; sound && band < kMaxEqualizerBands; ++band)
    sound->Equalizer().SetBand(band, {});
  if (sound) sound->InstallEqualizer(deck.outputChannel);
}

void ApplyEqualizerGains(TAudioEngine& deck) {
  const int last = std::min(ModuleAudioSettings().lastBand, kMaxEqualizerBands - 1);
  for (int band = 0; band <= last; ++band) SetBandGain(deck, band, deck.equalizerGains[size_t(band)]);
}

void ResetEqualizer(TAudioEngine& deck) {
  const int last = std::min(ModuleAudioSettings().lastBand, kMaxEqualizerBands - 1);
  for (int band = 0; band <= last; ++band) SetBandGain(deck, band, 0);
  // The loop reaches only the bands in use; this also clears gains stored for bands beyond the
  // last one, which would return if more bands were configured.
  deck.equalizerGains.fill(0);
}

void SetBandGain(TAudioEngine& deck, int band, int db) {
  if (band < 0 || band >= kMaxEqualizerBands) return;
  // The gain is stored before the stream check, so a change made while nothing plays is not lost:
  // +6 dB set on a stopped deck is applied by ApplyEqualizerGains at the next output.
  deck.equalizerGains[size_t(band)] = db;
  EqualizerParameters& block = deck.equalizerParameters;
  block.band = band;
  DeckSound* sound = SoundOf(deck);
  if (!sound || sound->EqualizerStream() != deck.outputChannel || !RealStream(deck.outputChannel)) return;
  // Centre and bandwidth are read back from the running equalizer so that only the gain changes.
  PeakingBand parameters = sound->Equalizer().Band(band);
  block.centre = parameters.centreHz;
  block.bandwidth = parameters.bandwidthOctaves;
  block.gain = float(db);
  parameters.gainDb = block.gain;
  sound->Equalizer().SetBand(band, parameters);
}

// ---- Effect slots ----

bool AttachEffect(TAudioEngine& deck, DeckEffect effect) {
  DeckSound* sound = SoundOf(deck);
  return sound && sound->Attach(deck, effect);
}

void DetachEffect(TAudioEngine& deck, DeckEffect effect) {
  if (DeckSound* sound = SoundOf(deck)) sound->Detach(effect);
}

bool EffectAttached(TAudioEngine& deck, DeckEffect effect) {
  DeckSound* sound = SoundOf(deck);
  return sound && sound->Attached(effect);
}

float AutoAmpGainOf(TAudioEngine& deck) {
  DeckSound* sound = SoundOf(deck);
  // Without a DeckSound the answer is 1.0, the factor that leaves the level unchanged.
  return sound ? AutoAmpGain(sound->AutoAmpBlock()) : 1.0f;
}
