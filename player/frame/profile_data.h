#pragma once
// A profile: the player's whole working state that an operator saves and switches, as stored in
// "Profile/<name>.prf". ProfileData holds every section and key in the order they are written.
// Sections applied by later parts of the player (equalizer, effects, jingles, hot keys, encoder,
// schedule, Winamp plug-ins) are carried here as read, so that loading and saving a profile
// never loses a value.
//
// Reading works over the current state: a key that is missing takes its fixed default, or, for
// the keys whose default is "current", leaves the value as it is. The crossfade table, the
// crossfade identifiers, amplifications and row colours and the column widths are read and
// written by the playlist's own section functions (player/playback/playback_profile.h).
// UI thread.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "player/automation/hot_key_table.h"
#include "player/playback/crossfade_table.h"
#include "player/playback/playback_profile.h"

class IniFile;

struct ProfileFont {
  enum StyleBits { kBold = 2, kItalic = 4, kUnderline = 8, kStrikeOut = 16 };
  QString name;     // current
  int size = 0;     // points, current
  int color = 0;    // Windows colour value, current
  int style = 0;    // style bits
};

struct ProfileEffect {
  QByteArray settings;  // the effect's parameter record, byte for byte; empty while unknown
  bool on = false;
  QString lastPreset;
};

struct ProfileData {
  static constexpr int kEqualizerBytes = 48;   // 12 signed 32-bit band values
  static constexpr int kReverbBytes = 16;
  static constexpr int kEchoBytes = 20;
  static constexpr int kDistortionBytes = 20;
  static constexpr int kAutoAmpBytes = 16;
  static constexpr int kEcho2Bytes = 16;
  static constexpr int kJingleSlots = 9;
  static constexpr int kHotKeySlots = HotKeyTable::kSlots;

  // [Explorer]
  QString explorerPath = "rfdesktop";  // "rfdesktop": the desktop folder

  // [Font], [NotesFont]
  ProfileFont font;
  ProfileFont notesFont;

  // [Equalizer]
  QByteArray equalizerSettings;  // 48 bytes; empty while unknown (then not written)
  bool equalizerOn = true;
  QString equalizerLastPreset = "Default";
  bool equalizerAuto = false;

  // [Reverb], [Echo], [Distortion], [AutoAmp], [Echo2]
  ProfileEffect reverb, echo, distortion, autoAmp, echo2;

  // [Compressor]: output gain in dB (the slider shows it negated).
  int compressorGain = 0;

  // [Crossfade]
  CrossfadeTable crossfade;  // current
  QString crossfadeLastPreset = "Default";

  // [Jingles]
  std::array<QString, kJingleSlots> jinglePaths;

  // [QuietDetection]
  bool quietOn = false;
  int quietInterval = 120;  // seconds, 1..600
  int quietAction = 1;      // 1 next track, 2 restart the playlist, 3 load the emergency list
  QString quietList;

  // [Columns]: column widths of the main and second views; current unless "Master" is there.
  ColumnWidths columns;

  // [HotKeys]: virtual-key codes; negative disables; slots 12 and 13 are switches (1 / -1).
  std::array<int, kHotKeySlots> hotKeys = HotKeyTable::kDefaults;

  // [Options]
  int recDestination = 0;
  int recControl = 1;
  bool playlistCenter = true;
  bool report = true;
  QString defBase;           // program folder + "Database/Base.dfs" (filled by DefaultProfile)
  CrossfadeOptions crossfadeOptions;  // ID_A, ID_J, AMP_2, AMP_3, Color_A, Color_J
  int timeShowType = 0;
  int jinglVolume = 100;     // 0..100
  bool notesReadTag = true;
  bool break1 = false;
  bool autoupdateTag = true;
  bool visualization = true;
  int volume = 1000;         // 0..1000
  int muteLevel = -30;       // dB
  int close = 1;             // close box: 0 minimises, 1 exits
  int jVol = 100;            // 0..100
  bool allowSort = false;
  int rearVolume = 100;
  int colorPlback = 0xFFFFFF;  // current
  int mainOutput = 0;
  int secondaryOutput = 0x2000000;
  bool canChangeTrackPos = true;
  bool btnShuffle = true;
  bool btnRepeat = true;
  bool btnBreak = true;
  bool ctrVolume = true;
  bool showSecondTimeLabel = true;  // current (1 at start)
  int formWidth = 799;       // negative: maximised, normal width its absolute value
  int formHeight = 573;
  int clockFontColor = 0;
  bool cutSilence = true;

  // [Encoder]
  QString encoderOutDir;     // program folder + "Temp" (filled by DefaultProfile)
  QString encoderExt;
  QString encoderCommand;
  int encoderPresetIndex = 0;
  QString encoderPresetName;
  bool encoderShowParam = true;

  // [TimeTable]
  bool scheduleState = false;

  // [WinampPlugins], only while Winamp plug-ins are allowed: the running plug-in's file name,
  // empty when none runs ("?none?" in the file; "-" when the key is missing).
  QString activePluginName = "-";
};

// The data a fresh station starts from: the fixed defaults, with the paths under `programFolder`.
ProfileData DefaultProfile(const QString& programFolder);

struct ProfileReadRules {
  QString programFolder;            // with trailing "/", for the defaults of "DefBase" and "OutDir"
  bool isDefaultProfile = false;    // the file name is "default.prf" in any case
  bool allowWinampPlugins = false;  // read [WinampPlugins]
};

// Reads `file` over `data` (see the header comment).
void ReadProfileData(const IniFile& file, ProfileData& data, const ProfileReadRules& rules);

struct ProfileWriteState {
  bool windowMaximised = false;
  // The gain from before muting while the Mute button is down; it is saved instead of the
  // muted gain.
  std::optional<int> gainBeforeMute;
  bool allowWinampPlugins = false;  // write [WinampPlugins]
};

// Writes every section of `data` into `file` in the profile order. Sections and keys the file
// already holds keep their place; other lines of the file are left as they are.
void WriteProfileData(IniFile& file, const ProfileData& data, const ProfileWriteState& state);

// The section names in the order a profile writes them.
const QStringList& ProfileSectionOrder();

// --- paths and names ------------------------------------------------------------------------

// True when the file name of `path` is "default.prf" in any case.
bool IsDefaultProfileFile(const QString& path);
// "Presets/Schedule/" + the file name without its last four characters + ".sdl".
QString ScheduleFileFor(const QString& profilePath, const QString& programFolder);
// The profile's path with its extension replaced (".hst", ".m3u").
QString ProfileCompanionFile(const QString& profilePath, const QString& extension);

// The profile a command names ("profile NAME" of the command line and of the schedule):
// "Profile/" + name, with ".prf" added unless the extension already is ".prf" in any case. The
// name is looked up without regard to case, as the profiles were named on Windows. None for a
// name that is empty or contains "/" or "..", which would leave the "Profile" folder.
std::optional<QString> ResolveProfileName(const QString& name, const QString& programFolder);

// --- folders of the explorer panel -------------------------------------------------------------

// What a profile's "Path" shows: the folder, else its parent; none when neither exists (the
// panel is then left as it is). "rfdesktop" is the desktop folder.
std::optional<QString> ExplorerFolderToShow(const QString& path);
// What is saved for the panel's folder: the folder when it exists, else its parent when that
// exists, else the root folder.
QString ExplorerFolderToSave(const QString& folder);

// --- the main window ------------------------------------------------------------------------

struct MainWindowPlacement {
  QRect normalGeometry;  // size from the profile, centred on the work area
  bool maximised = false;
};
// The window from "FormWidth" and "FormHeight": a negative width means maximised with the
// absolute value as normal width; the normal rectangle is centred on `workArea` (left and top
// at least the work area's own).
MainWindowPlacement PlacementFromProfile(int formWidth, int formHeight, const QRect& workArea);
