#pragma once
// The values of the "Preferences" dialog and where each is kept: the profile's keys (written at
// the next profile save), "system.ini", "player.ini", the line "startplaylist" of "autoexec.ini",
// the desktop's autostart entry and the file-type registration. ReadPreferences gathers them
// when the dialog opens; StorePreferences writes them in the order of "ОК" and tells whether a
// restart is needed. The dialog only shows and edits a Preferences. UI thread.
#include <QString>
#include <QStringList>

#include "player/frame/profile_data.h"

struct AudioSettings;
struct PlayerStartupSettings;
struct SystemOptions;

struct Preferences {
  // "General"
  CrossfadeOptions crossfade;  // ID_A, ID_J, Color_A, Color_J, AMP_2, AMP_3
  QString defBase;
  bool report = true;
  bool allowSort = false;
  bool lg = false;
  // "Silence Detector"
  bool quietOn = false;
  int quietInterval = 120;
  int quietAction = 1;
  QString quietList;
  // "Encoder": the profile's keys; the preset file is the dialog's page's own.
  QString encoderOutDir;
  int encoderPresetIndex = 0;
  QString encoderPresetName;
  QString encoderCommand;
  QString encoderExt;
  bool encoderShowParam = true;
  // "System"
  int bufferLength = 500;  // ms, 1..10000 in steps of 10
  bool fxTempo = false;
  int muteLevel = -30;     // dB, -30..0
  // "Recodring"
  int recDev = 0;
  int recSrc = -2;
  bool noLineFx = false;
  int recControl = 1;
  // "Winamp Plugins"
  bool allowWinampPlugins = false;
  // "Playback"
  bool cutSilence = true;
  int mainDev = 1;
  int mainOutput = 0;
  int secondDev = 2;
  int secondaryOutput = 0x2000000;  // 1: stereo split, else the speaker bits
  // "Program"
  bool autostart = false;
  bool noCopy = true;
  bool shellExt = true;
  bool startPlaylist = false;
  int priority = 1;
  int close = 1;
  // "View"
  int colorPlback = 0xFFFFFF;
  int fontColor = 0;
  bool canChangeTrackPos = true;
  bool ctrVolume = true;
  bool btnBreak = true;
  bool btnShuffle = true;
  bool btnRepeat = true;
};

// The speaker choices of both outputs, in the boxes' order: "Default", "Front speakers",
// "Rear (5.1) / Side speakers (7.1)", "Rear speakers (7.1)", "Center/LFE".
const std::array<int, 5>& SpeakerValues();
int SpeakerIndex(int value);  // 0 for a value that is none of them

struct PreferencesFiles {
  QString systemIni;    // "system.ini"
  QString playerIni;    // "player.ini"
  QString autoexecIni;  // "autoexec.ini"
  QString programPath;  // the player's executable (autostart entry, file types)
  static PreferencesFiles OfStation(const QString& programFolder, const QString& programPath);
};

Preferences ReadPreferences(const ProfileData& profile, const AudioSettings& audio, const SystemOptions& system,
                            const PlayerStartupSettings& startup, const PreferencesFiles& files);

// True when a value that is used only from the next start changed: a device, the recording
// device, "Allow to use Tempo FX ..." or "Allow to use Winamp plugins".
bool PreferencesNeedRestart(const Preferences& before, const Preferences& after);

// The profile's keys into `profile` (the window applies them; the next save writes them).
void PreferencesToProfile(const Preferences& values, ProfileData& profile);

// The files of "ОК": "system.ini" ("Priority", "Lg", "AllowWinampPlugins", "MainDev",
// "SecondDev" with the devices' names, "RecDev", "RecSrc", "NoLineFx", "BufferLength", "FXTempo"),
// "player.ini" ("NoCopy", "ShellExt"), "autoexec.ini" (only when the box changed, so a missing
// file is not created for an unchanged box), the autostart entry, the file types (when
// "ShellExt" is on and the program is installed). Failures are collected in `errors`.
void StorePreferencesFiles(const Preferences& before, const Preferences& after, const PreferencesFiles& files,
                           QStringList* errors);

// --- devices kept by number and by name ---------------------------------------------------------

// The device to use for a stored number and name among `names` (index = device number): the
// number while it still carries that name (or no name was stored); otherwise the number that now
// carries the name (a card that moved wins); otherwise the stored number.
int ResolveStoredDevice(int number, const QString& name, const QStringList& names);
// The output devices' descriptions, device 0 "No sound" first.
QStringList OutputDeviceNames();
