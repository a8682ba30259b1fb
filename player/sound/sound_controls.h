#pragma once
// The sound controls of the player: the graphic equalizer (gains, switch, presets, automatic
// preset by genre), pan, tempo, rate and pitch, and the five additional effects (records, on
// switches, presets, ApplyEffects). The Sound tab and the "Additional FX" window wire their
// controls to this class; the player and `valmora render` hand its ApplyEffects and genre choice
// to the sequencer, so what the operator sets is what goes on air.
//
// The two main decks are given at construction and outlive this object. UI thread only.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "common/audio/effects/effect_parameters.h"
#include "common/engine/deck_sound.h"

class IniFile;
class TAudioEngine;

// One effect as the profile and the window keep it.
template <typename Record>
struct EffectSetting {
  Record parameters;
  bool on = false;
  QString lastPreset;
};

// Everything the profile stores of the sound controls ([Equalizer] and the effect sections).
struct SoundSettings {
  std::array<int, kMaxEqualizerBands> gains{};  // dB, positive = boost, -10..10
  bool equalizerOn = true;
  bool equalizerAuto = false;
  QString equalizerPreset = QStringLiteral("Default");
  EffectSetting<ReverbParameters> reverb;
  EffectSetting<EchoParameters> echo;
  EffectSetting<DistortionParameters> distortion;
  EffectSetting<AutoAmpParameters> autoAmp;
  EffectSetting<Echo2Parameters> echo2;
};

// The range of a band slider, in dB.
constexpr int kEqualizerGainLimit = 10;

// ---- records as bytes (the profile and the presets store them byte for byte) ----
// A record from exactly its size in bytes; false (record untouched) for any other size or a
// value that is not a finite number.
bool RecordFromBytes(const QByteArray& bytes, ReverbParameters& record);
bool RecordFromBytes(const QByteArray& bytes, EchoParameters& record);
bool RecordFromBytes(const QByteArray& bytes, DistortionParameters& record);
bool RecordFromBytes(const QByteArray& bytes, AutoAmpParameters& record);
bool RecordFromBytes(const QByteArray& bytes, Echo2Parameters& record);
template <typename Record>
QByteArray BytesOfRecord(const Record& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), int(sizeof(Record)));
}
// The 48-byte gain array (12 little-endian signed 32-bit values); each gain clamped to the slider
// range (a stored INT_MIN would overflow when negated for the slider).
bool GainsFromBytes(const QByteArray& bytes, std::array<int, kMaxEqualizerBands>& gains);
QByteArray BytesOfGains(const std::array<int, kMaxEqualizerBands>& gains);

// Reads the profile's [Equalizer], [Reverb], [Echo], [Distortion], [AutoAmp] and [Echo2] over
// `settings` (a key that is missing or unreadable keeps the value).
void ReadSoundSections(const IniFile& profile, SoundSettings& settings);

// A preset name typed in a preset box is a file name in the preset folder: empty names, "/", "\",
// "..", a leading "." and control characters are refused.
bool IsUsablePresetName(const QString& name);

// Texts of the Sound tab.
QString BandValueText(int db);        // "+4", "-3", "0"
QString BandFrequencyText(int hz);    // "800", "1K" (whole thousands from 1000 Hz on)
QString TempoText(int percent);       // "+10%", "-5%", "0%"

class SoundControls {
 public:
  // `presetFolder`: the station's "Presets/" (with trailing "/"); empty: ProgramFolder()+"Presets/".
  SoundControls(TAudioEngine& deckA, TAudioEngine& deckB, const QString& presetFolder = QString());
  // The deck on air: the two decks swap at every crossfade, and the AutoAmp read-out and the kept
  // gain follow the one that plays now (deckA until this is given).
  void FollowOnAirDeck(std::function<TAudioEngine&()> onAir) { onAir_ = std::move(onAir); }

  SoundSettings& Settings() { return settings_; }
  const SoundSettings& Settings() const { return settings_; }

  // ---- equalizer ----
  // The last band index in use (system.ini BandsNum - 1, -1 when no band is in use).
  int LastBand() const;
  // Band slider moved to a gain: stored; with the switch on copied to both decks and applied to
  // that band. Clamped to -10..10; bands past the last one are ignored.
  void SetBandGain(int band, int db);
  int BandGain(int band) const { return settings_.gains[size_t(band)]; }
  // The switch: off makes both decks flat (the gains are kept); on applies every band.
  void SetEqualizerOn(bool on);
  bool EqualizerOn() const { return settings_.equalizerOn; }
  void SetEqualizerAuto(bool on) { settings_.equalizerAuto = on; }
  // "Reset": every band to 0 and both decks flat.
  void ResetEqualizer();
  // Presets in "Presets/Equalizer/<name>.eqp". Loading a name without a file (or with an unusable
  // name) changes nothing and returns false.
  QStringList EqualizerPresets() const;
  bool LoadEqualizerPreset(const QString& name);
  bool SaveEqualizerPreset(const QString& name, QString* error = nullptr);
  bool DeleteEqualizerPreset(const QString& name);
  void SetEqualizerPresetText(const QString& text) { settings_.equalizerPreset = text; }
  // The automatic choice before a track starts (only with "Auto" down): the preset named like
  // the genre (any case) among the listed presets, else "Default"; loaded when it exists. Returns
  // the box text.
  QString ChooseByGenre(const QString& genre);
  // Reads the file's genre text and calls ChooseByGenre (nothing without "Auto").
  void ChooseByGenreOfFile(const QString& path);

  // ---- tone (both decks; rate on the current deck only) ----
  void SetPan(int pan);
  void SetTempo(int percent);
  void SetPitch(int semitones);
  void SetRate(TAudioEngine& current, int hz);

  // ---- effects ----
  void SetReverb(const ReverbParameters& p) { settings_.reverb.parameters = p; }
  void SetEcho(const EchoParameters& p) { settings_.echo.parameters = p; }
  void SetDistortion(const DistortionParameters& p) { settings_.distortion.parameters = p; }
  void SetAutoAmp(const AutoAmpParameters& p) { settings_.autoAmp.parameters = p; }
  void SetEcho2(const Echo2Parameters& p) { settings_.echo2.parameters = p; }
  void SetEffectOn(DeckEffect effect, bool on);
  bool EffectOn(DeckEffect effect) const;
  // Copies the five records into both decks and attaches, detaches or updates each effect on
  // both (reverb, echo, AutoAmp with its state reset, echo 2, distortion).
  void ApplyEffects();
  // ApplyEffects keeping the on-air deck's AutoAmp gain (the window's showing rule).
  void ApplyEffectsKeepingGain();
  // Effect presets: "Presets/<Effect>/<name>.prs", section [<Effect>] key Settings.
  static QString EffectName(DeckEffect effect);  // "Reverb", "Echo", "Distortion", "AutoAmp", "Echo2"
  QStringList EffectPresets(DeckEffect effect) const;
  bool LoadEffectPreset(DeckEffect effect, const QString& name);
  bool SaveEffectPreset(DeckEffect effect, const QString& name, QString* error = nullptr);
  bool DeleteEffectPreset(DeckEffect effect, const QString& name);
  // "Reset" of a tab (not Echo2) and "Random" (Reverb, Echo, Echo2); they change the record only.
  void ResetEffect(DeckEffect effect);
  void RandomEffect(DeckEffect effect, unsigned (*random)(unsigned n) = nullptr);
  // The "AutoAmp:" read-out: "x%.2f" of the on-air deck's gain while AutoAmp is on, else "off".
  QString AutoAmpText();

  // Applies settings as a profile load does: equalizer switch and gains, then the effects.
  void ApplySettings(const SoundSettings& settings);

 private:
  // Calls `f` with the setting of `effect` (each has its own record type).
  template <typename Settings, typename F>
  static void VisitSetting(Settings& settings, DeckEffect effect, F&& f) {
    switch (effect) {
      case DeckEffect::Reverb: f(settings.reverb); break;
      case DeckEffect::Echo: f(settings.echo); break;
      case DeckEffect::Distortion: f(settings.distortion); break;
      case DeckEffect::AutoAmp: f(settings.autoAmp); break;
      case DeckEffect::Echo2: f(settings.echo2); break;
    }
  }
  QString PresetPath(const QString& folder, const QString& name, const QString& ext) const;
  void ApplyEqualizerToDecks();
  TAudioEngine& OnAir() { return onAir_ ? onAir_() : a_; }

  TAudioEngine& a_;
  TAudioEngine& b_;
  QString presetFolder_;
  SoundSettings settings_;
  std::function<TAudioEngine&()> onAir_;
};
