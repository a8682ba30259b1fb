/*
 * Gathers the dialog's values from the profile, the engine, the system and start-up settings, the
 * files and the desktop into one Preferences, and spreads an edited one back to the same places.
 * ReadPreferences makes the starting copy; after editing, that copy and the new values go together
 * to PreferencesNeedRestart and StorePreferencesFiles, which decide by comparing them.
 * PreferencesToProfile changes the profile in memory only, while StorePreferencesFiles writes to
 * disk. Output devices are stored as a number with a name, and ResolveStoredDevice matches such a
 * pair against the list that OutputDeviceNames builds.
 */
#include "player/frame/preferences.h"

#include <QCoreApplication>
#include <algorithm>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/platform/shell.h"
#include "common/settings/ini_file.h"
#include "player/frame/player_settings.h"
#include "player/frame/profile_files.h"

// The position in this array is the position in the speaker boxes, so the order matters and is not
// numeric: 0x3000000 stands last, after 0x4000000.
const std::array<int, 5>& SpeakerValues() {
  static const std::array<int, 5> values{0, 0x1000000, 0x2000000, 0x4000000, 0x3000000};
  return values;
}

// The reverse of SpeakerValues: 0x4000000 gives 3. The stereo split value 1 of the secondary
// output is not in the table and gives 0, the same as the default, so it has to be told apart
// before this call.
int SpeakerIndex(int value) {
  const auto& values = SpeakerValues();
  const auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? 0 : static_cast<int>(it - values.begin());
}

// The names are joined without a separator, so `programFolder` must end with "/". The values fill
// the members in their order of declaration.
PreferencesFiles PreferencesFiles::OfStation(const QString& programFolder, const QString& programPath) {
  return {programFolder + "system.ini", programFolder + "player.ini", programFolder + "autoexec.ini", programPath};
}

// Numbers that a hand-edited file can push out of range are clamped here, so the dialog starts
// from values its controls can show. The result also serves as the "before" state when the
// settings are stored.
Preferences ReadPreferences(const ProfileData& profile, const AudioSettings& audio, const SystemOptions& system,
                            const PlayerStartupSettings& startup, const PreferencesFiles& files) {
  Preferences p;
  p.crossfade = profile.crossfadeOptions;
  p.defBase = profile.defBase;
  p.report = profile.report;
  p.allowSort = profile.allowSort;
  p.lg = audio.lg;
  p.quietOn = profile.quietOn;
  p.quietInterval = std::clamp(profile.quietInterval, 1, 600);
  // ReadProfileData takes the action and the mute level as they stand in the file, so these clamps
  // are what bounds them: an action of 7 becomes 3, a mute level of -50 becomes -30.
  p.quietAction = std::clamp(profile.quietAction, 1, 3);
  p.quietList = profile.quietList;
  p.encoderOutDir = profile.encoderOutDir;
  p.encoderPresetIndex = profile.encoderPresetIndex;
  p.encoderPresetName = profile.encoderPresetName;
  p.encoderCommand = profile.encoderCommand;
  p.encoderExt = profile.encoderExt;
  p.encoderShowParam = profile.encoderShowParam;
  p.bufferLength = std::clamp(audio.bufferLength, 1, 10000);
  p.fxTempo = audio.fxTempo;
  p.muteLevel = std::clamp(profile.muteLevel, -30, 0);
  p.recDev = audio.recDev;
  p.recSrc = audio.recSrc;
  p.noLineFx = audio.noLineFx;
  p.recControl = profile.recControl;
  // What the file holds now: the plug-ins dialog may have changed it since the start.
  p.allowWinampPlugins = IniFile(files.systemIni).ReadBool("Options", "AllowWinampPlugins", system.allowWinampPlugins);
  p.cutSilence = profile.cutSilence;
  p.mainDev = audio.mainDev;
  p.mainOutput = profile.mainOutput;
  p.secondDev = audio.secondDev;
  p.secondaryOutput = profile.secondaryOutput;
  // Autostart and the playlist start are asked from the desktop and "autoexec.ini" each time,
  // because no settings structure passed in carries them.
  p.autostart = AutostartEnabled();
  p.noCopy = startup.noCopy;
  p.shellExt = startup.shellExt;
  p.startPlaylist = AutoexecStartsPlaylist(files.autoexecIni);
  p.priority = std::clamp(system.priority, 0, 3);
  // Two choices only: 0 stays 0 and every other number, negative ones included, becomes 1.
  p.close = profile.close == 0 ? 0 : 1;
  p.colorPlback = profile.colorPlback;
  p.fontColor = profile.font.color;
  p.canChangeTrackPos = profile.canChangeTrackPos;
  p.ctrVolume = profile.ctrVolume;
  p.btnBreak = profile.btnBreak;
  p.btnShuffle = profile.btnShuffle;
  p.btnRepeat = profile.btnRepeat;
  return p;
}

// Only the values are compared, so a box that was changed and changed back asks for no restart. A
// new value that takes effect only at the next start has to be added to this list.
bool PreferencesNeedRestart(const Preferences& before, const Preferences& after) {
  return before.mainDev != after.mainDev || before.secondDev != after.secondDev || before.recDev != after.recDev ||
         before.fxTempo != after.fxTempo || before.allowWinampPlugins != after.allowWinampPlugins;
}

// Copies the values without clamping them. Profile members that the dialog does not edit stay as
// they are; of the font only the colour is replaced, while its name, size and style remain.
void PreferencesToProfile(const Preferences& v, ProfileData& profile) {
  profile.crossfadeOptions = v.crossfade;
  profile.defBase = v.defBase;
  profile.report = v.report;
  profile.allowSort = v.allowSort;
  profile.quietOn = v.quietOn;
  profile.quietInterval = v.quietInterval;
  profile.quietAction = v.quietAction;
  profile.quietList = v.quietList;
  profile.cutSilence = v.cutSilence;
  profile.mainOutput = v.mainOutput;
  profile.secondaryOutput = v.secondaryOutput;
  profile.encoderOutDir = v.encoderOutDir;
  profile.encoderPresetIndex = v.encoderPresetIndex;
  profile.encoderPresetName = v.encoderPresetName;
  profile.encoderCommand = v.encoderCommand;
  profile.encoderExt = v.encoderExt;
  profile.encoderShowParam = v.encoderShowParam;
  profile.recControl = v.recControl;
  profile.close = v.close;
  profile.muteLevel = v.muteLevel;
  profile.colorPlback = v.colorPlback;
  profile.font.color = v.fontColor;
  profile.canChangeTrackPos = v.canChangeTrackPos;
  profile.ctrVolume = v.ctrVolume;
  // Clearing "Управление громкостью" hides the slider and gives full volume.
  if (!v.ctrVolume) profile.volume = 1000;
  profile.btnBreak = v.btnBreak;
  profile.btnShuffle = v.btnShuffle;
  profile.btnRepeat = v.btnRepeat;
}

// A step that fails is noted and the next ones still run, so one unwritable file does not hold
// back the others. `errors` may be null, and the failures are then dropped.
void StorePreferencesFiles(const Preferences& before, const Preferences& after, const PreferencesFiles& files,
                           QStringList* errors) {
  const auto failed = [errors](const QString& what) {
    if (errors) *errors << what;
  };
  // Single instance and file types; registration runs at once when checked (an installed player
  // only: a build or a test never takes over the desktop's default applications).
  if (after.shellExt && !before.shellExt) RegisterShellTypes(files.programPath);
  // The autostart entry and "autoexec.ini" only when their boxes changed: an unchanged box
  // creates nothing.
  QString error;
  // The comparison stands first so that an unchanged box never reaches the call that writes.
  if (after.autostart != before.autostart && !SetAutostart(after.autostart, files.programPath, &error)) failed(error);
  if (after.startPlaylist != before.startPlaylist &&
      !SetAutoexecStartPlaylist(files.autoexecIni, after.startPlaylist, &error))
    failed(error);

  // The file is opened afresh and only this dialog's keys are set on it; "LangDir", which shares
  // the "Options" section, is not touched here.
  IniFile system(files.systemIni);
  system.WriteInteger("Options", "Priority", after.priority);
  system.WriteBool("Options", "Lg", after.lg);
  system.WriteBool("Options", "AllowWinampPlugins", after.allowWinampPlugins);
  system.WriteInteger("Device", "MainDev", after.mainDev);
  system.WriteInteger("Device", "SecondDev", after.secondDev);
  // The devices' names beside their numbers: a card that gets another number at the next start
  // is found by its name.
  const QStringList names = OutputDeviceNames();
  // A number outside the list, such as -1, or 3 with three names, has no name to look up, hence
  // the bounds test before the index.
  if (after.mainDev >= 0 && after.mainDev < names.size()) system.WriteString("Device", "MainDevName", names[after.mainDev]);
  if (after.secondDev >= 0 && after.secondDev < names.size())
    system.WriteString("Device", "SecondDevName", names[after.secondDev]);
  system.WriteInteger("Device", "RecDev", after.recDev);
  system.WriteInteger("Device", "RecSrc", after.recSrc);
  system.WriteBool("Options", "NoLineFx", after.noLineFx);
  system.WriteInteger("Options", "BufferLength", after.bufferLength);
  system.WriteBool("Options", "FXTempo", after.fxTempo);
  if (!system.Save(&error)) failed(files.systemIni + ": " + error);

  IniFile player(files.playerIni);
  player.WriteBool("Options", "NoCopy", after.noCopy);
  player.WriteBool("Options", "ShellExt", after.shellExt);
  if (!player.Save(&error)) failed(files.playerIni + ": " + error);
}

// The stored number is tested before the search, so with two cards of the same name the chosen one
// is kept. Example: number 1 with name "B" among "No sound", "A", "B" gives 2.
int ResolveStoredDevice(int number, const QString& name, const QStringList& names) {
  if (name.isEmpty()) return number;
  if (number >= 0 && number < names.size() && names[number] == name) return number;
  const qsizetype moved = names.indexOf(name);
  // A name that is not found gives -1, and a match at 0, the "No sound" entry, does not count as a
  // moved card; both keep the stored number.
  return moved > 0 ? static_cast<int>(moved) : number;
}

// The loop ends at the first device that does not exist instead of skipping it, which keeps each
// index equal to its device number. The list is never empty: without devices it holds one "No
// sound" entry.
QStringList OutputDeviceNames() {
  QStringList names;
  for (int d = 0; d < audio::DeviceCount(); ++d) {
    const audio::DeviceInfo info = audio::GetDeviceInfo(d);
    if (!info.exists) break;
    names << info.name;
  }
  if (names.isEmpty()) names << QStringLiteral("No sound");
  return names;
}
