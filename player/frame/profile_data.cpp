/*
 * Moves a profile between its ini file and a ProfileData, and works out the paths and the window
 * position that go with it. ReadProfileData updates an existing ProfileData in place, so some
 * values survive from the profile used before, and WriteProfileData puts the same keys back with a
 * few replacements taken from the player's state. Both work on an IniFile held by the caller and
 * neither saves it to disk. The remaining functions turn names and paths into files, choose an
 * explorer folder that exists, and place the main window. A key added to the reader needs its
 * counterpart in the writer.
 */
#include "player/frame/profile_data.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

#include "common/settings/ini_file.h"

// These two paths depend on where the program lies, so a plain ProfileData cannot supply them.
// `programFolder` must end with "/". ReadProfileData builds the same two paths as its own
// defaults.
ProfileData DefaultProfile(const QString& programFolder) {
  ProfileData data;
  data.defBase = programFolder + "Database/Base.dfs";
  data.encoderOutDir = programFolder + "Temp";
  return data;
}

// The names follow the order in which WriteProfileData fills the sections, so a section added
// there has its matching place here.
const QStringList& ProfileSectionOrder() {
  static const QStringList order{"Explorer", "Font",       "NotesFont",  "Equalizer",      "Reverb",
                                 "Echo",     "Compressor", "Crossfade",  "Distortion",     "AutoAmp",
                                 "Echo2",    "Jingles",    "QuietDetection", "Columns",    "HotKeys",
                                 "Options",  "Encoder",    "TimeTable",  "WinampPlugins"};
  return order;
}

namespace {

// Reads a binary block of exactly `size` bytes; a missing or short value leaves `block` as it is.
void ReadBlock(const IniFile& file, const QString& section, const QString& key, int size, QByteArray& block) {
  // The bytes go into a buffer of their own first, so a failed read cannot leave the block half
  // overwritten.
  QByteArray bytes(size, '\0');
  if (file.ReadBinary(section, key, bytes.data(), size)) block = bytes;
}

// Only a block of exactly `size` bytes is written. With any other size the key is not touched, and
// what the file already holds under it stays.
void WriteBlock(IniFile& file, const QString& section, const QString& key, const QByteArray& block, int size) {
  // A block nobody has set yet (no profile held it, its part of the player not there) is not
  // invented; a profile without it stays without it.
  if (block.size() == size) file.WriteBinary(section, key, block.constData(), size);
}

// The font's present values are the defaults, so a missing key keeps what the font had before this
// profile was read.
void ReadFont(const IniFile& file, const QString& section, ProfileFont& font) {
  font.name = file.ReadString(section, "Name", font.name);
  font.size = file.ReadInteger(section, "Size", font.size);
  font.color = file.ReadInteger(section, "Color", font.color);
  // The style bits that are set are added to the font's style; clear bits remove nothing.
  constexpr int kKnown = ProfileFont::kBold | ProfileFont::kItalic | ProfileFont::kUnderline | ProfileFont::kStrikeOut;
  // Bits outside the four known styles are masked off before the merge. A bold font read with a
  // file that holds only the italic bit ends up bold and italic.
  font.style |= file.ReadInteger(section, "Style", 0) & kKnown;
}

void WriteFont(IniFile& file, const QString& section, const ProfileFont& font) {
  file.WriteString(section, "Name", font.name);
  file.WriteInteger(section, "Size", font.size);
  file.WriteInteger(section, "Color", font.color);
  file.WriteInteger(section, "Style", font.style);
}

// The parts fall back differently: without its section an effect is switched off and loses its
// preset name, but keeps the settings block it had.
void ReadEffect(const IniFile& file, const QString& section, int size, ProfileEffect& effect) {
  ReadBlock(file, section, "Settings", size, effect.settings);
  effect.on = file.ReadBool(section, "On", false);
  effect.lastPreset = file.ReadString(section, "LastPreset", QString());
}

void WriteEffect(IniFile& file, const QString& section, int size, const ProfileEffect& effect) {
  WriteBlock(file, section, "Settings", effect.settings, size);
  file.WriteBool(section, "On", effect.on);
  file.WriteString(section, "LastPreset", effect.lastPreset);
}

// The limits apply to the default as well as to the stored number. With limits 0 and 100, a stored
// 250 gives 100 and a stored -5 gives 0.
int ReadClamped(const IniFile& file, const QString& section, const QString& key, int def, int low, int high) {
  return std::clamp(file.ReadInteger(section, key, def), low, high);
}

}  // namespace

// A missing key falls back in one of three ways: to the fixed default, to the value `d` already
// holds (fonts, binary blocks, the playback colour, the second time label), or to a path under the
// program folder. The choice decides what carries over when the operator changes profiles, so take
// care when replacing `fixed` with `d` or the reverse. Volume and the active plug-in are assigned
// only when `rules` permits it.
void ReadProfileData(const IniFile& f, ProfileData& d, const ProfileReadRules& rules) {
  const ProfileData fixed;  // the fixed defaults

  d.explorerPath = f.ReadString("Explorer", "Path", fixed.explorerPath);

  ReadFont(f, "Font", d.font);
  ReadFont(f, "NotesFont", d.notesFont);

  ReadBlock(f, "Equalizer", "Settings", ProfileData::kEqualizerBytes, d.equalizerSettings);
  d.equalizerOn = f.ReadBool("Equalizer", "On", fixed.equalizerOn);
  d.equalizerLastPreset = f.ReadString("Equalizer", "LastPreset", fixed.equalizerLastPreset);
  d.equalizerAuto = f.ReadBool("Equalizer", "Auto", fixed.equalizerAuto);

  ReadEffect(f, "Reverb", ProfileData::kReverbBytes, d.reverb);
  ReadEffect(f, "Echo", ProfileData::kEchoBytes, d.echo);
  d.compressorGain = f.ReadInteger("Compressor", "Gain", fixed.compressorGain);
  ReadEffect(f, "Distortion", ProfileData::kDistortionBytes, d.distortion);
  ReadEffect(f, "AutoAmp", ProfileData::kAutoAmpBytes, d.autoAmp);
  ReadEffect(f, "Echo2", ProfileData::kEcho2Bytes, d.echo2);

  LoadCrossfadeSection(f, d.crossfade, d.crossfadeLastPreset);

  // Keys count from 1 and slots from 0, so "Path1" fills slot 0. A missing key empties its slot,
  // so no jingle of the previous profile remains.
  for (int i = 0; i < ProfileData::kJingleSlots; ++i)
    d.jinglePaths[i] = f.ReadString("Jingles", "Path" + QString::number(i + 1), QString());

  d.quietOn = f.ReadBool("QuietDetection", "On", fixed.quietOn);
  // An interval of 0 becomes 1 and 1000 becomes 600. The action on the next line is taken as
  // stored; ReadPreferences limits it for the dialog.
  d.quietInterval = ReadClamped(f, "QuietDetection", "Interval", fixed.quietInterval, 1, 600);
  d.quietAction = f.ReadInteger("QuietDetection", "Action", fixed.quietAction);
  d.quietList = f.ReadString("QuietDetection", "List", fixed.quietList);

  // Both views' widths are taken only when "Master" is there.
  LoadColumnsSection(f, d.columns);

  // Same numbering as the jingles: "hk1" belongs to slot 0.
  for (int i = 0; i < ProfileData::kHotKeySlots; ++i)
    d.hotKeys[i] = f.ReadInteger("HotKeys", "hk" + QString::number(i + 1), fixed.hotKeys[i]);

  const QString o = "Options";
  d.recDestination = f.ReadInteger(o, "RecDestination", fixed.recDestination);
  d.recControl = f.ReadInteger(o, "RecControl", fixed.recControl);
  d.playlistCenter = f.ReadBool(o, "PlaylistCenter", fixed.playlistCenter);
  d.report = f.ReadBool(o, "Report", fixed.report);
  // The default is built from the program folder because `fixed` is a plain ProfileData that did
  // not go through DefaultProfile.
  d.defBase = f.ReadString(o, "DefBase", rules.programFolder + "Database/Base.dfs");
  LoadCrossfadeOptions(f, d.crossfadeOptions);
  d.timeShowType = f.ReadInteger(o, "TimeShowType", fixed.timeShowType);
  d.jinglVolume = ReadClamped(f, o, "JinglVolume", fixed.jinglVolume, 0, 100);
  d.notesReadTag = f.ReadBool(o, "NotesReadTag", fixed.notesReadTag);
  d.break1 = f.ReadBool(o, "Break1", fixed.break1);
  d.autoupdateTag = f.ReadBool(o, "AutoupdateTag", fixed.autoupdateTag);
  d.visualization = f.ReadBool(o, "Visualization", fixed.visualization);
  // "Volume" is taken only from the default profile, and only while the volume slider is shown
  // (the slider as this profile sets it); with the slider hidden the volume goes to 1000. Any
  // other profile keeps the volume the operator has.
  const bool sliderShown = f.ReadBool(o, "ctrVolume", fixed.ctrVolume);
  // For the default profile, a stored 1500 with the slider shown gives 1000 through the clamp, and
  // a stored 300 with the slider hidden gives 1000 as well.
  if (rules.isDefaultProfile) d.volume = sliderShown ? ReadClamped(f, o, "Volume", fixed.volume, 0, 1000) : 1000;
  d.muteLevel = f.ReadInteger(o, "MuteLevel", fixed.muteLevel);
  d.close = f.ReadInteger(o, "Close", fixed.close);
  d.jVol = ReadClamped(f, o, "JVol", fixed.jVol, 0, 100);
  d.allowSort = f.ReadBool(o, "AllowSort", fixed.allowSort);
  d.rearVolume = f.ReadInteger(o, "RearVolume", fixed.rearVolume);
  // The default is the colour in use, not the fixed one, so a profile without this key leaves the
  // colour alone.
  d.colorPlback = f.ReadInteger(o, "Color_PLBACK", d.colorPlback);
  d.mainOutput = f.ReadInteger(o, "MainOutput", fixed.mainOutput);
  d.secondaryOutput = f.ReadInteger(o, "SecondaryOutput", fixed.secondaryOutput);
  d.canChangeTrackPos = f.ReadBool(o, "CanChangeTrackPos", fixed.canChangeTrackPos);
  d.btnShuffle = f.ReadBool(o, "btnShuffle", fixed.btnShuffle);
  d.btnRepeat = f.ReadBool(o, "btnRepeat", fixed.btnRepeat);
  d.btnBreak = f.ReadBool(o, "btnBreak", fixed.btnBreak);
  d.ctrVolume = sliderShown;
  d.showSecondTimeLabel = f.ReadBool(o, "ShowSecondTimeLabel", d.showSecondTimeLabel);
  d.formWidth = f.ReadInteger(o, "FormWidth", fixed.formWidth);
  d.formHeight = f.ReadInteger(o, "FormHeight", fixed.formHeight);
  d.clockFontColor = f.ReadInteger(o, "ClockFontColor", fixed.clockFontColor);
  d.cutSilence = f.ReadBool(o, "CutSilence", fixed.cutSilence);

  d.encoderOutDir = f.ReadString("Encoder", "OutDir", rules.programFolder + "Temp");
  d.encoderExt = f.ReadString("Encoder", "Ext", fixed.encoderExt);
  d.encoderCommand = f.ReadString("Encoder", "Command", fixed.encoderCommand);
  d.encoderPresetIndex = f.ReadInteger("Encoder", "PresetIndex", fixed.encoderPresetIndex);
  d.encoderPresetName = f.ReadString("Encoder", "PresetName", fixed.encoderPresetName);
  d.encoderShowParam = f.ReadBool("Encoder", "ShowParam", fixed.encoderShowParam);

  d.scheduleState = f.ReadBool("TimeTable", "ScheduleState", fixed.scheduleState);

  // "-" stands for no plug-in chosen. While plug-ins are not allowed the name in `d` is left as it
  // was.
  if (rules.allowWinampPlugins) d.activePluginName = f.ReadString("WinampPlugins", "ActivePluginName", "-");
}

// `d` is not changed: the replacements for a muted gain, a maximised window and a vanished
// explorer folder go into the file only, and the running player keeps its own values.
void WriteProfileData(IniFile& f, const ProfileData& d, const ProfileWriteState& state) {
  f.WriteString("Explorer", "Path", ExplorerFolderToSave(d.explorerPath));

  WriteFont(f, "Font", d.font);
  WriteFont(f, "NotesFont", d.notesFont);

  WriteBlock(f, "Equalizer", "Settings", d.equalizerSettings, ProfileData::kEqualizerBytes);
  f.WriteBool("Equalizer", "On", d.equalizerOn);
  f.WriteString("Equalizer", "LastPreset", d.equalizerLastPreset);
  f.WriteBool("Equalizer", "Auto", d.equalizerAuto);

  WriteEffect(f, "Reverb", ProfileData::kReverbBytes, d.reverb);
  WriteEffect(f, "Echo", ProfileData::kEchoBytes, d.echo);
  // When a gain from before muting is held, it is written in place of the current one, so the
  // muted state does not become the profile's gain. The optional is tested for presence, not
  // value: a held gain of 0 is still written.
  f.WriteInteger("Compressor", "Gain", state.gainBeforeMute.value_or(d.compressorGain));
  SaveCrossfadeSection(f, d.crossfade, d.crossfadeLastPreset);
  WriteEffect(f, "Distortion", ProfileData::kDistortionBytes, d.distortion);
  WriteEffect(f, "AutoAmp", ProfileData::kAutoAmpBytes, d.autoAmp);
  WriteEffect(f, "Echo2", ProfileData::kEcho2Bytes, d.echo2);

  for (int i = 0; i < ProfileData::kJingleSlots; ++i)
    f.WriteString("Jingles", "Path" + QString::number(i + 1), d.jinglePaths[i]);

  f.WriteBool("QuietDetection", "On", d.quietOn);
  f.WriteInteger("QuietDetection", "Interval", d.quietInterval);
  f.WriteInteger("QuietDetection", "Action", d.quietAction);
  f.WriteString("QuietDetection", "List", d.quietList);

  SaveColumnsSection(f, d.columns);

  for (int i = 0; i < ProfileData::kHotKeySlots; ++i)
    f.WriteInteger("HotKeys", "hk" + QString::number(i + 1), d.hotKeys[i]);

  const QString o = "Options";
  f.WriteInteger(o, "RecDestination", d.recDestination);
  f.WriteInteger(o, "RecControl", d.recControl);
  f.WriteBool(o, "PlaylistCenter", d.playlistCenter);
  f.WriteBool(o, "Report", d.report);
  f.WriteString(o, "DefBase", d.defBase);
  SaveCrossfadeOptions(f, d.crossfadeOptions);
  f.WriteInteger(o, "TimeShowType", d.timeShowType);
  f.WriteInteger(o, "JinglVolume", d.jinglVolume);
  f.WriteBool(o, "NotesReadTag", d.notesReadTag);
  f.WriteBool(o, "Break1", d.break1);
  f.WriteBool(o, "AutoupdateTag", d.autoupdateTag);
  f.WriteBool(o, "Visualization", d.visualization);
  // The volume is written to whichever profile is saved, although ReadProfileData uses it only
  // from the default profile.
  f.WriteInteger(o, "Volume", d.volume);
  f.WriteInteger(o, "MuteLevel", d.muteLevel);
  f.WriteInteger(o, "Close", d.close);
  f.WriteInteger(o, "JVol", d.jVol);
  f.WriteBool(o, "AllowSort", d.allowSort);
  f.WriteInteger(o, "RearVolume", d.rearVolume);
  f.WriteInteger(o, "Color_PLBACK", d.colorPlback);
  f.WriteInteger(o, "MainOutput", d.mainOutput);
  f.WriteInteger(o, "SecondaryOutput", d.secondaryOutput);
  f.WriteBool(o, "CanChangeTrackPos", d.canChangeTrackPos);
  f.WriteBool(o, "btnShuffle", d.btnShuffle);
  f.WriteBool(o, "btnRepeat", d.btnRepeat);
  f.WriteBool(o, "btnBreak", d.btnBreak);
  f.WriteBool(o, "ctrVolume", d.ctrVolume);
  f.WriteBool(o, "ShowSecondTimeLabel", d.showSecondTimeLabel);
  // A maximised window is saved as -799 and 573: maximised, with the default normal size.
  f.WriteInteger(o, "FormWidth", state.windowMaximised ? -799 : d.formWidth);
  // The width and the height are replaced together. PlacementFromProfile reads the negative width
  // as "maximised" and takes 799 by 573 as the normal size.
  f.WriteInteger(o, "FormHeight", state.windowMaximised ? 573 : d.formHeight);
  f.WriteInteger(o, "ClockFontColor", d.clockFontColor);
  f.WriteBool(o, "CutSilence", d.cutSilence);

  f.WriteString("Encoder", "OutDir", d.encoderOutDir);
  f.WriteString("Encoder", "Ext", d.encoderExt);
  f.WriteString("Encoder", "Command", d.encoderCommand);
  f.WriteInteger("Encoder", "PresetIndex", d.encoderPresetIndex);
  f.WriteString("Encoder", "PresetName", d.encoderPresetName);
  f.WriteBool("Encoder", "ShowParam", d.encoderShowParam);

  f.WriteBool("TimeTable", "ScheduleState", d.scheduleState);

  // An empty name and "-" both mean no plug-in and are written as one marker. While plug-ins are
  // not allowed the key is not touched, so a choice already in the file outlasts a session without
  // them.
  if (state.allowWinampPlugins) {
    const bool none = d.activePluginName.isEmpty() || d.activePluginName == "-";
    f.WriteString("WinampPlugins", "ActivePluginName", none ? QStringLiteral("?none?") : d.activePluginName);
  }
}

// Only the file name counts, in any case and in any folder: "/a/Default.PRF" is a default profile
// too. Callers can use the answer for `isDefaultProfile` of the read rules.
bool IsDefaultProfileFile(const QString& path) {
  return QFileInfo(path).fileName().compare("default.prf", Qt::CaseInsensitive) == 0;
}

// The last four characters are cut without looking at them, which relies on an extension such as
// ".prf": "Evening.prf" gives "Presets/Schedule/Evening.sdl" under the program folder. A name
// shorter than four characters leaves only ".sdl".
QString ScheduleFileFor(const QString& profilePath, const QString& programFolder) {
  const QString name = QFileInfo(profilePath).fileName();
  return programFolder + "Presets/Schedule/" + name.left(std::max<qsizetype>(0, name.size() - 4)) + ".sdl";
}

// Replaces the profile's extension; `extension` brings its own dot. The last dot counts only when
// it follows the last slash: "/my.set/Evening" has its dot in the folder name, so the extension is
// appended to the whole path instead of cutting it at "/my".
QString ProfileCompanionFile(const QString& profilePath, const QString& extension) {
  const qsizetype slash = profilePath.lastIndexOf('/');
  const qsizetype dot = profilePath.lastIndexOf('.');
  return (dot > slash ? profilePath.left(dot) : profilePath) + extension;
}

// Accepts a bare file name only, so the result stays directly inside the "Profile/" folder. The
// test for ".." is a plain text search and also refuses a name like "a..b". A returned path does
// not mean that the file exists: with no match it is the path such a profile would have, and the
// caller has to check.
std::optional<QString> ResolveProfileName(const QString& name, const QString& programFolder) {
  if (name.isEmpty() || name.contains('/') || name.contains("..") || name.contains(QChar(0)))
    return std::nullopt;
  // The suffix is compared in lower case, so "Evening.PRF" is kept as it is, while "Evening.v2"
  // becomes "Evening.v2.prf".
  const QString fileName = QFileInfo(name).suffix().toLower() == "prf" ? name : name + ".prf";
  const QString folder = programFolder + "Profile/";
  // The exact spelling is tried first, so when two files differ only in case the one that was
  // named wins.
  if (QFileInfo::exists(folder + fileName)) return folder + fileName;
  // Profiles made on Windows are named without regard to case ("profile Evening.PRF").
  const QStringList entries = QDir(folder).entryList(QDir::Files);
  // The path is returned with the entry's spelling on disk, because a case-sensitive file system
  // would not open it under the requested one.
  for (const QString& entry : entries)
    if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return folder + entry;
  return folder + fileName;
}

// Falls back by one level only: when "/music/old" is gone but "/music" is there, "/music" is
// shown; when both are gone there is no result. A path to a file likewise gives the folder that
// holds it.
std::optional<QString> ExplorerFolderToShow(const QString& path) {
  // The marker "rfdesktop" is resolved at the time of showing, so it follows the desktop folder of
  // the current user; the home folder stands in when there is no such directory.
  if (path.compare("rfdesktop", Qt::CaseInsensitive) == 0) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
  }
  if (!QDir::isAbsolutePath(path)) return std::nullopt;  // "C:\..." of a Windows profile, ""
  const QFileInfo folder(path);
  if (folder.isDir()) return folder.absoluteFilePath();
  const QFileInfo parent(folder.absolutePath());
  if (parent.isDir()) return parent.absoluteFilePath();
  return std::nullopt;
}

// The counterpart of ExplorerFolderToShow with the same one-level fallback, but it always gives a
// path: where that function returns nothing, this one returns the root folder. The desktop marker
// is kept as text, since storing the resolved folder would tie the profile to one user's desktop.
// Paths are cleaned, so an existing "/music/../data" is saved as "/data".
QString ExplorerFolderToSave(const QString& folder) {
  if (folder.compare("rfdesktop", Qt::CaseInsensitive) == 0) return folder;
  if (QDir::isAbsolutePath(folder)) {
    const QFileInfo info(folder);
    if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
    const QFileInfo parent(info.absolutePath());
    if (parent.isDir()) return QDir::cleanPath(parent.absoluteFilePath());
  }
  return QDir::rootPath();
}

// The sign of the width carries the maximised state and its amount the normal size; a negative
// height only loses its sign. Example: -799 and 573 on a work area of 1920 by 1080 at 0,0 give a
// maximised window whose normal geometry starts at 561,254 (960 - 399 and 540 - 286).
MainWindowPlacement PlacementFromProfile(int formWidth, int formHeight, const QRect& workArea) {
  MainWindowPlacement placement;
  placement.maximised = formWidth < 0;
  // A hand-edited or damaged size is brought into what a screen can show.
  constexpr int kLargest = 16384;
  // The lower limit is tested before the sign is turned, because negating the smallest int would
  // overflow. -20000 and 20000 both give 16384.
  const int width = formWidth < 0 ? (formWidth < -kLargest ? kLargest : -formWidth) : std::min(formWidth, kLargest);
  const int height = formHeight < 0 ? (formHeight < -kLargest ? kLargest : -formHeight) : std::min(formHeight, kLargest);
  // Centres the window in the work area. The floor of 0 keeps a window larger than the area at its
  // left edge: a width of 2000 on 1920 would otherwise start at -40, with its left border out of
  // reach.
  const int left = workArea.left() + std::max(0, workArea.width() / 2 - width / 2);
  const int top = workArea.top() + std::max(0, workArea.height() / 2 - height / 2);
  placement.normalGeometry = QRect(left, top, width, height);
  return placement;
}
