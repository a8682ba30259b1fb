/*
 * Keeps the operator's sound settings in one SoundSettings and carries them to both main decks.
 * Equalizer changes reach the decks at once while the switch is on, whereas effect changes only
 * alter the stored records until ApplyEffects copies them over. Profiles and presets hold the
 * records as raw bytes, which pass a size and number check before they replace anything.
 * ApplySettings stores a whole set first and then runs both apply steps, since these read from
 * settings_. Read-outs that concern one deck ask OnAir each time, because the decks swap roles.
 */
#include "player/sound/sound_controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/engine/audio_engine.h"
#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "common/util/utilities.h"

namespace {

// Checks a raw record in a local copy and assigns it only at the end, so rejected bytes leave the
// caller's record as it was.
template <typename Record>
bool CopyRecord(const QByteArray& bytes, Record& record) {
  // The check below walks the record in words of four bytes, so a size that is no multiple of four
  // would leave a tail unchecked.
  static_assert(sizeof(Record) % 4 == 0);
  if (bytes.size() != int(sizeof(Record))) return false;
  Record read;
  std::memcpy(&read, bytes.constData(), sizeof(Record));
  // Every field but the echo's swap flag is a float: a value that is not a number would reach the
  // mixing thread.
  const auto* words = reinterpret_cast<const float*>(&read);
  for (size_t i = 0; i < sizeof(Record) / 4; ++i) {
    // Word 4 is the integer swap flag. Its value -1 has all bits set, which read as a float is not
    // a number, so without this exception a valid echo record with swapped delays would be
    // refused.
    if constexpr (std::is_same_v<Record, EchoParameters>) {
      if (i == 4) continue;
    }
    if (!std::isfinite(words[i])) return false;
  }
  record = read;
  return true;
}

// The three keys are independent: a record that is missing or refused keeps the old parameters,
// while the switch and preset name are still read.
template <typename Record>
void ReadEffectSection(const IniFile& profile, const QString& section, EffectSetting<Record>& setting) {
  Record record;
  if (profile.ReadBinary(section, QStringLiteral("Settings"), &record, int(sizeof(Record))))
    CopyRecord(BytesOfRecord(record), setting.parameters);
  setting.on = profile.ReadBool(section, QStringLiteral("On"), setting.on);
  setting.lastPreset = profile.ReadString(section, QStringLiteral("LastPreset"), setting.lastPreset);
}

// Gives 0 to n - 1; for n = 0 no such value exists, so 0 is returned without asking the generator.
unsigned DefaultRandom(unsigned n) { return n == 0 ? 0 : QRandomGenerator::global()->bounded(n); }

// The result is true only if the file exists, the key has a readable record and CopyRecord accepts
// it; otherwise the caller's record is unchanged.
template <typename Record>
bool LoadRecordPreset(const QString& path, const QString& section, Record& record) {
  if (!QFileInfo(path).isFile()) return false;
  const IniFile file(path);
  Record read;
  if (!file.ReadBinary(section, QStringLiteral("Settings"), &read, int(sizeof(Record)))) return false;
  return CopyRecord(BytesOfRecord(read), record);
}

// The folder is made first, because the first preset of a kind may be saved before its folder
// exists.
bool SaveRecordPreset(const QString& path, const QString& section, const QByteArray& bytes, QString* error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  IniFile file(path);
  file.WriteBinary(section, QStringLiteral("Settings"), bytes.constData(), int(bytes.size()));
  return file.Save(error);
}

}  // namespace

// These overloads are the way in for other files, as the template itself is local to this one.
bool RecordFromBytes(const QByteArray& bytes, ReverbParameters& record) { return CopyRecord(bytes, record); }
bool RecordFromBytes(const QByteArray& bytes, EchoParameters& record) { return CopyRecord(bytes, record); }
bool RecordFromBytes(const QByteArray& bytes, DistortionParameters& record) { return CopyRecord(bytes, record); }
bool RecordFromBytes(const QByteArray& bytes, AutoAmpParameters& record) { return CopyRecord(bytes, record); }
bool RecordFromBytes(const QByteArray& bytes, Echo2Parameters& record) { return CopyRecord(bytes, record); }

// Band n sits at byte n * 4, so band 3 is read from bytes 12 to 15. A wrong size is refused before
// any gain is written, and a stored 25 comes out as 10.
bool GainsFromBytes(const QByteArray& bytes, std::array<int, kMaxEqualizerBands>& gains) {
  if (bytes.size() != kMaxEqualizerBands * 4) return false;
  for (int band = 0; band < kMaxEqualizerBands; ++band) {
    int32_t value;
    std::memcpy(&value, bytes.constData() + band * 4, 4);
    gains[size_t(band)] = std::clamp<int32_t>(value, -kEqualizerGainLimit, kEqualizerGainLimit);
  }
  return true;
}

// The inverse of GainsFromBytes. The int32_t copy fixes the width at four bytes per band.
QByteArray BytesOfGains(const std::array<int, kMaxEqualizerBands>& gains) {
  QByteArray bytes(kMaxEqualizerBands * 4, '\0');
  for (int band = 0; band < kMaxEqualizerBands; ++band) {
    const int32_t value = gains[size_t(band)];
    std::memcpy(bytes.data() + band * 4, &value, 4);
  }
  return bytes;
}

// Each read passes the present value as its default, so the caller's settings decide what a sparse
// profile leaves in place. The result touches no deck; that is left to ApplySettings.
void ReadSoundSections(const IniFile& profile, SoundSettings& settings) {
  const QString eq = QStringLiteral("Equalizer");
  char gains[kMaxEqualizerBands * 4];
  if (profile.ReadBinary(eq, QStringLiteral("Settings"), gains, int(sizeof gains)))
    GainsFromBytes(QByteArray(gains, int(sizeof gains)), settings.gains);
  settings.equalizerOn = profile.ReadBool(eq, QStringLiteral("On"), settings.equalizerOn);
  settings.equalizerPreset = profile.ReadString(eq, QStringLiteral("LastPreset"), settings.equalizerPreset);
  settings.equalizerAuto = profile.ReadBool(eq, QStringLiteral("Auto"), settings.equalizerAuto);
  ReadEffectSection(profile, QStringLiteral("Reverb"), settings.reverb);
  ReadEffectSection(profile, QStringLiteral("Echo"), settings.echo);
  ReadEffectSection(profile, QStringLiteral("Distortion"), settings.distortion);
  ReadEffectSection(profile, QStringLiteral("AutoAmp"), settings.autoAmp);
  ReadEffectSection(profile, QStringLiteral("Echo2"), settings.echo2);
}

// Tests the name without changing it: surrounding spaces only count when nothing else is there.
// Two dots are refused anywhere, so "a..b" fails as well.
bool IsUsablePresetName(const QString& name) {
  if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
    return false;
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

QString BandValueText(int db) {
  if (db > 0) return QStringLiteral("+%1").arg(db);
  return QString::number(db);
}

// The division is whole, so 1500 gives "1K", not "1.5K".
QString BandFrequencyText(int hz) {
  if (hz < 1000) return QString::number(hz);
  return QStringLiteral("%1K").arg(hz / 1000);
}

QString TempoText(int percent) {
  // The last percent sign has no digit after it, so arg leaves it in the text: 10 gives "+10%".
  return (percent > 0 ? QStringLiteral("+%1%") : QStringLiteral("%1%")).arg(percent);
}

// ---- SoundControls ----

SoundControls::SoundControls(TAudioEngine& deckA, TAudioEngine& deckB, const QString& presetFolder)
    : a_(deckA), b_(deckB), presetFolder_(presetFolder.isEmpty() ? ProgramFolder() + QStringLiteral("Presets/") : presetFolder) {
  // PresetPath and the preset lists append folder names directly, so the separator has to be
  // there.
  if (!presetFolder_.endsWith(QLatin1Char('/'))) presetFolder_ += QLatin1Char('/');
}

// A configured 20 is cut to 11, the last index of the twelve-band array. A value of -1 passes
// through, and loops that run up to LastBand then do nothing.
int SoundControls::LastBand() const { return std::min(ModuleAudioSettings().lastBand, kMaxEqualizerBands - 1); }

QString SoundControls::PresetPath(const QString& folder, const QString& name, const QString& ext) const {
  return presetFolder_ + folder + QLatin1Char('/') + name + QLatin1Char('.') + ext;
}

void SoundControls::SetBandGain(int band, int db) {
  if (band < 0 || band > LastBand()) return;
  db = std::clamp(db, -kEqualizerGainLimit, kEqualizerGainLimit);
  // The gain is stored before the switch is tested, so a slider moved while the equalizer is off
  // takes effect when it is turned on.
  settings_.gains[size_t(band)] = db;
  if (!settings_.equalizerOn) return;
  // Each deck gets the whole gain array, but only the moved band is applied. The :: prefix is
  // needed because the member function of the same name hides the free one.
  for (TAudioEngine* deck : {&a_, &b_}) {
    deck->equalizerGains = settings_.gains;
    ::SetBandGain(*deck, band, db);
  }
}

void SoundControls::ApplyEqualizerToDecks() {
  if (!settings_.equalizerOn) {
    ::ResetEqualizer(a_);
    ::ResetEqualizer(b_);
    return;
  }
  // Starts at zero, so bands past LastBand reach the decks as 0 whatever the settings hold for
  // them.
  std::array<int32_t, kMaxEqualizerBands> gains{};
  for (int band = 0; band <= LastBand(); ++band) gains[size_t(band)] = settings_.gains[size_t(band)];
  for (TAudioEngine* deck : {&a_, &b_}) {
    deck->equalizerGains = gains;
    ApplyEqualizerGains(*deck);
  }
}

void SoundControls::SetEqualizerOn(bool on) {
  // The switch must be stored first, because ApplyEqualizerToDecks decides by it.
  settings_.equalizerOn = on;
  ApplyEqualizerToDecks();
}

void SoundControls::ResetEqualizer() {
  // With the switch off this only clears the stored gains, so the two calls after it flatten the
  // decks in either case.
  for (int band = 0; band <= LastBand(); ++band) SetBandGain(band, 0);
  ::ResetEqualizer(a_);
  ::ResetEqualizer(b_);
}

QStringList SoundControls::EqualizerPresets() const {
  QStringList names;
  ListFilesByExt(presetFolder_ + QStringLiteral("Equalizer"), QStringLiteral("eqp"), names);
  return names;
}

bool SoundControls::LoadEqualizerPreset(const QString& name) {
  if (!IsUsablePresetName(name)) return false;
  const QString path = PresetPath(QStringLiteral("Equalizer"), name, QStringLiteral("eqp"));
  if (!QFileInfo(path).isFile()) return false;
  const IniFile file(path);
  char bytes[kMaxEqualizerBands * 4];
  // The gains are read into a local array, so an unreadable preset leaves both the settings and
  // the sound alone.
  std::array<int, kMaxEqualizerBands> gains{};
  if (!file.ReadBinary(QStringLiteral("Equalizer"), QStringLiteral("Settings"), bytes, int(sizeof bytes)) ||
      !GainsFromBytes(QByteArray(bytes, int(sizeof bytes)), gains))
    return false;
  // Going through SetBandGain stores only the bands in use and leaves the decks alone while the
  // switch is off.
  for (int band = 0; band <= LastBand(); ++band) SetBandGain(band, gains[size_t(band)]);
  settings_.equalizerPreset = name;
  return true;
}

bool SoundControls::SaveEqualizerPreset(const QString& name, QString* error) {
  if (!IsUsablePresetName(name)) {
    if (error) *error = QStringLiteral("\"%1\" cannot be a preset name").arg(name);
    return false;
  }
  // All twelve gains are saved, including those of bands not in use.
  const QByteArray bytes = BytesOfGains(settings_.gains);
  return SaveRecordPreset(PresetPath(QStringLiteral("Equalizer"), name, QStringLiteral("eqp")), QStringLiteral("Equalizer"),
                          bytes, error);
}

bool SoundControls::DeleteEqualizerPreset(const QString& name) {
  // The name becomes part of a path to delete, so it must pass the same rule as when saving.
  if (!IsUsablePresetName(name)) return false;
  return QFile::remove(PresetPath(QStringLiteral("Equalizer"), name, QStringLiteral("eqp")));
}

QString SoundControls::ChooseByGenre(const QString& genre) {
  const QString wanted = genre.trimmed().toLower();
  QString chosen = QStringLiteral("Default");
  if (!wanted.isEmpty()) {
    for (const QString& name : EqualizerPresets()) {
      // The list's spelling is kept: genre " rock " with a preset file Rock.eqp chooses "Rock".
      if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
        chosen = name;
        break;
      }
    }
  }
  // Set before the search below, so without a listed Default preset the box reads "Default" while
  // the gains stay as they were.
  settings_.equalizerPreset = chosen;
  // "Default" only when it is one of the listed presets (any case), as a genre must be.
  for (const QString& name : EqualizerPresets()) {
    if (name.compare(chosen, Qt::CaseInsensitive) == 0) {
      LoadEqualizerPreset(name);
      settings_.equalizerPreset = name;
      break;
    }
  }
  return settings_.equalizerPreset;
}

void SoundControls::ChooseByGenreOfFile(const QString& path) {
  if (!settings_.equalizerAuto) return;
  TagRecord record = EmptyTagRecord();
  QString genre;
  // If the tag cannot be read, the genre stays empty and ChooseByGenre falls back to "Default".
  // The tag text is converted to Unicode before it is compared with file names.
  if (GetFileInfo(path, record)) genre = codepage::ToUnicode(TagGenreText(record));
  ChooseByGenre(genre);
}

void SoundControls::SetPan(int pan) {
  pan = std::clamp(pan, -100, 100);
  a_.SetPan(pan);
  b_.SetPan(pan);
}

void SoundControls::SetTempo(int percent) {
  // Out-of-range values are cut, not refused: 80 becomes 50 on both decks.
  percent = std::clamp(percent, -50, 50);
  a_.SetTempo(percent);
  b_.SetTempo(percent);
}

void SoundControls::SetPitch(int semitones) {
  semitones = std::clamp(semitones, -15, 15);
  a_.SetPitch(semitones);
  b_.SetPitch(semitones);
}

void SoundControls::SetRate(TAudioEngine& current, int hz) { current.SetRate(hz); }

void SoundControls::SetEffectOn(DeckEffect effect, bool on) {
  // Only the stored switch changes; the decks follow at the next ApplyEffects. The lambda is
  // generic because each setting has a type of its own.
  VisitSetting(settings_, effect, [on](auto& setting) { setting.on = on; });
}

bool SoundControls::EffectOn(DeckEffect effect) const {
  bool on = false;
  VisitSetting(settings_, effect, [&on](const auto& setting) { on = setting.on; });
  return on;
}

void SoundControls::ApplyEffects() {
  // Runs one effect over both decks and skips a deck that has no DeckSound. The parameters go in
  // before Attach, so the effect finds the current record there.
  auto step = [this](DeckEffect effect, auto setParameters) {
    for (TAudioEngine* deck : {&a_, &b_}) {
      DeckSound* sound = SoundOf(*deck);
      if (!sound) continue;
      setParameters(*sound);
      if (EffectOn(effect))
        sound->Attach(*deck, effect);
      else
        sound->Detach(effect);
    }
  };
  step(DeckEffect::Reverb, [this](DeckSound& s) { s.SetParameters(settings_.reverb.parameters); });
  step(DeckEffect::Echo, [this](DeckSound& s) { s.SetParameters(settings_.echo.parameters); });
  step(DeckEffect::AutoAmp, [this](DeckSound& s) { s.SetParameters(settings_.autoAmp.parameters); });
  // Deck B first, then deck A, as the amplifier's state is reset in that order.
  for (TAudioEngine* deck : {&b_, &a_})
    if (DeckSound* sound = SoundOf(*deck)) sound->ResetAutoAmp();
  step(DeckEffect::Echo2, [this](DeckSound& s) { s.SetParameters(settings_.echo2.parameters); });
  step(DeckEffect::Distortion, [this](DeckSound& s) { s.SetParameters(settings_.distortion.parameters); });
}

void SoundControls::ApplyEffectsKeepingGain() {
  DeckSound* sound = SoundOf(OnAir());
  // The gain must be read before ApplyEffects, which resets the amplifier's state on both decks.
  // The same DeckSound pointer is used to write it back, so the value returns to the deck it came
  // from.
  const float gain = sound ? AutoAmpGain(sound->AutoAmpBlock()) : 1.0f;
  ApplyEffects();
  if (sound) AutoAmpSetGain(sound->AutoAmpBlock(), gain);
}

// These names serve as preset folder and as section inside the preset file, and match the profile
// sections in ReadSoundSections. Changing one would cut off presets already saved.
QString SoundControls::EffectName(DeckEffect effect) {
  switch (effect) {
    case DeckEffect::Reverb: return QStringLiteral("Reverb");
    case DeckEffect::Echo: return QStringLiteral("Echo");
    case DeckEffect::Distortion: return QStringLiteral("Distortion");
    case DeckEffect::AutoAmp: return QStringLiteral("AutoAmp");
    case DeckEffect::Echo2: return QStringLiteral("Echo2");
  }
  return {};
}

QStringList SoundControls::EffectPresets(DeckEffect effect) const {
  QStringList names;
  ListFilesByExt(presetFolder_ + EffectName(effect), QStringLiteral("prs"), names);
  return names;
}

bool SoundControls::LoadEffectPreset(DeckEffect effect, const QString& name) {
  if (!IsUsablePresetName(name)) return false;
  const QString section = EffectName(effect);
  const QString path = PresetPath(section, name, QStringLiteral("prs"));
  bool loaded = false;
  // Unlike an equalizer preset, this is not heard until ApplyEffects runs. The on switch is left
  // alone, and the preset name changes only after a successful load.
  VisitSetting(settings_, effect, [&](auto& setting) {
    loaded = LoadRecordPreset(path, section, setting.parameters);
    if (loaded) setting.lastPreset = name;
  });
  return loaded;
}

bool SoundControls::SaveEffectPreset(DeckEffect effect, const QString& name, QString* error) {
  if (!IsUsablePresetName(name)) {
    if (error) *error = QStringLiteral("\"%1\" cannot be a preset name").arg(name);
    return false;
  }
  QByteArray bytes;
  VisitSetting(settings_, effect, [&bytes](const auto& setting) { bytes = BytesOfRecord(setting.parameters); });
  const QString section = EffectName(effect);
  return SaveRecordPreset(PresetPath(section, name, QStringLiteral("prs")), section, bytes, error);
}

bool SoundControls::DeleteEffectPreset(DeckEffect effect, const QString& name) {
  if (!IsUsablePresetName(name)) return false;
  return QFile::remove(PresetPath(EffectName(effect), name, QStringLiteral("prs")));
}

void SoundControls::ResetEffect(DeckEffect effect) {
  // Only the parameters return to their defaults; the on switch and the last preset name stay.
  switch (effect) {
    case DeckEffect::Reverb: settings_.reverb.parameters = ReverbParameters{}; break;
    case DeckEffect::Echo: settings_.echo.parameters = EchoParameters{}; break;
    case DeckEffect::Distortion: settings_.distortion.parameters = DistortionParameters{}; break;
    case DeckEffect::AutoAmp: settings_.autoAmp.parameters = AutoAmpParameters{}; break;
    case DeckEffect::Echo2: break;  // no reset
  }
}

void SoundControls::RandomEffect(DeckEffect effect, unsigned (*random)(unsigned n)) {
  // A function passed in must return 0 to n - 1, or the ranges below do not hold.
  if (!random) random = DefaultRandom;
  switch (effect) {
    case DeckEffect::Reverb: {
      ReverbParameters& p = settings_.reverb.parameters;
      // Gives -96 to 0 dB. The cast to int comes before the subtraction, as an unsigned 5 minus 96
      // would wrap to a huge number.
      p.reverbMixDb = float(int(random(97)) - 96);
      // A draw of 1234567 gives 1234.567 ms; a draw of 0 is raised to 0.001, so the time is never
      // zero.
      p.reverbTimeMs = std::max(0.001f, float(random(3000000)) / 1000.0f);
      p.highFrequencyRatio = std::max(0.001f, float(random(1000)) / 1000.0f);
      break;
    }
    case DeckEffect::Echo: {
      EchoParameters& p = settings_.echo.parameters;
      p.wetDryMixPercent = float(random(101));
      p.feedbackPercent = float(random(101));
      // The added 1 moves the range from 0..1999 to 1..2000 ms.
      p.leftDelayMs = float(random(2000) + 1);
      p.rightDelayMs = float(random(2000) + 1);
      p.swapDelays = random(2) ? -1 : 0;
      break;
    }
    case DeckEffect::Echo2: {
      Echo2Parameters& p = settings_.echo2.parameters;
      // The draw 0..39 becomes -2.0 to 1.9 in steps of 0.1.
      p.dryMix = float(-20 + int(random(40))) / 10.0f;
      p.wetMix = float(-20 + int(random(40))) / 10.0f;
      p.feedback = float(-100 + int(random(200))) / 100.0f;
      // Draws of 0 and 1 are raised to 2, so the delay runs from 0.02 to 5.99 seconds.
      p.delaySeconds = float(std::max(2, int(random(600)))) / 100.0f;
      break;
    }
    case DeckEffect::Distortion:
    case DeckEffect::AutoAmp: break;  // no random fill
  }
}

QString SoundControls::AutoAmpText() {
  if (!settings_.autoAmp.on) return QStringLiteral("off");
  return QString::asprintf("x%.2f", double(AutoAmpGainOf(OnAir())));
}

void SoundControls::ApplySettings(const SoundSettings& settings) {
  settings_ = settings;
  // ApplyEqualizerToDecks copies gains without limiting them, so values that did not come through
  // SetBandGain are limited here.
  for (int& gain : settings_.gains) gain = std::clamp(gain, -kEqualizerGainLimit, kEqualizerGainLimit);
  ApplyEqualizerToDecks();
  ApplyEffects();
}
