/*
 * Turns a generator template and the generation options into ini keys and back, and maps preset
 * names to files. Loading and saving a preset pass through PresetPath, whose empty result stops
 * them before an ini file is opened; ReadPreset and WritePreset then do the key work on an
 * IniFile. Reading is where values are normalised, by clamping and by forcing each choice to 1 or
 * 2, while writing stores what it is given. The functions share no state, so the folder and the
 * template come in with each call.
 */
#include "generator/generator_template.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/settings/ini_file.h"
#include "common/util/utilities.h"

namespace {

// std::clamp is undefined when low exceeds high; the callers here pass constant bounds in order.
int Clamped(int value, int low, int high) { return std::clamp(value, low, high); }

// The step choices: 1 selects the first radio button, any other value the second.
int Choice(int value) { return value == 1 ? 1 : 2; }

}  // namespace

// Starts from a fresh template, so nothing of a previously loaded preset carries over.
GeneratorTemplate ReadPreset(const IniFile& preset) {
  GeneratorTemplate t;
  t.step1Type = Choice(preset.ReadInteger("Step1", "Type", 1));
  // One key serves both modes, so the type must be known before its range is chosen: Count=5000
  // stays 5000 tracks under Type 1 but becomes 1440 minutes under Type 2.
  const int count = preset.ReadInteger("Step1", "Count", 1);
  // The click rule of the step-1 choice zeroes the amount the other choice uses.
  if (t.step1Type == 1) {
    t.trackCount = Clamped(count, 0, 10000);
    t.minutes = 0;
  } else {
    t.trackCount = 0;
    t.minutes = Clamped(count, 0, 1440);
  }
  t.startHour = Clamped(preset.ReadInteger("Step1", "StartTime", 1), 0, 23);
  t.isStartTime = preset.ReadBool("Step1", "IsStartTime", false);

  t.step2Type = Choice(preset.ReadInteger("Step2", "Type", 1));
  const bool dontRepeat = preset.ReadBool("Step2", "DontRepeat", false);
  t.noRepeatArtists = preset.ReadBool("Step2", "NoRepeatArtists", false);
  // The two boxes exclude each other and NoRepeatArtists is applied after DontRepeat.
  t.dontRepeat = dontRepeat && !t.noRepeatArtists;
  t.comment = preset.ReadString("Step2", "Comment");

  t.isRotation = preset.ReadBool("Step3", "IsRotation", false);
  t.rotationType = Choice(preset.ReadInteger("Step3", "Type", 1));
  t.rotationEvery = Clamped(preset.ReadInteger("Step3", "NumTrack", 1), 1, 100);
  t.rotationList = preset.ReadString("Step3", "PlayList");

  t.isJingles = preset.ReadBool("Step4", "IsJingles", false);
  t.jingleEvery = Clamped(preset.ReadInteger("Step4", "NumTrack", 1), 1, 100);
  t.jingleList = preset.ReadString("Step4", "PlayList");

  t.isClock = preset.ReadBool("Step5", "IsClock", false);
  t.clockList = preset.ReadString("Step5", "PlayList");

  t.isAds = preset.ReadBool("Step6", "IsAds", false);
  t.adLists = SplitAdLists(preset.ReadString("Step6", "Lists"));
  return t;
}

void WritePreset(IniFile& preset, const GeneratorTemplate& t) {
  preset.WriteInteger("Step1", "Type", t.step1Type);
  // Any type other than 1 stores the minutes, the same split as Choice makes on reading. The
  // amount of the unselected mode is not stored.
  preset.WriteInteger("Step1", "Count", t.step1Type == 1 ? t.trackCount : t.minutes);
  preset.WriteInteger("Step1", "StartTime", t.startHour);
  preset.WriteBool("Step1", "IsStartTime", t.isStartTime);

  preset.WriteInteger("Step2", "Type", t.step2Type);
  preset.WriteBool("Step2", "DontRepeat", t.dontRepeat);
  preset.WriteString("Step2", "Comment", t.comment);
  preset.WriteBool("Step2", "NoRepeatArtists", t.noRepeatArtists);

  preset.WriteBool("Step3", "IsRotation", t.isRotation);
  preset.WriteInteger("Step3", "Type", t.rotationType);
  preset.WriteInteger("Step3", "NumTrack", t.rotationEvery);
  preset.WriteString("Step3", "PlayList", t.rotationList);

  preset.WriteBool("Step4", "IsJingles", t.isJingles);
  preset.WriteInteger("Step4", "NumTrack", t.jingleEvery);
  preset.WriteString("Step4", "PlayList", t.jingleList);

  preset.WriteBool("Step5", "IsClock", t.isClock);
  preset.WriteString("Step5", "PlayList", t.clockList);

  preset.WriteBool("Step6", "IsAds", t.isAds);
  preset.WriteString("Step6", "Lists", JoinAdLists(t.adLists));
}

QString JoinAdLists(const QStringList& lines) {
  QString stored;
  // The last line gets its mark too, since SplitAdLists drops an unterminated tail. This also
  // keeps an empty list ("") distinct from a list of one empty line ("?").
  for (const QString& line : lines) stored += line + '?';
  return stored;
}

QStringList SplitAdLists(const QString& stored) {
  QStringList lines;
  qsizetype from = 0;
  for (qsizetype mark = stored.indexOf('?'); mark >= 0; mark = stored.indexOf('?', from)) {
    lines << stored.mid(from, mark - from);
    from = mark + 1;
  }
  return lines;
}

// Joined as plain text, so programFolder must already end with a separator.
QString PresetFolder(const QString& programFolder) { return programFolder + "Presets/Generator/"; }

bool IsValidPresetName(const QString& name) {
  if (name.isEmpty() || name.startsWith('.')) return false;
  for (const QChar c : name)
    if (c == '/' || c == '\\' || c.category() == QChar::Other_Control) return false;
  return true;
}

// The result can be 0, so test it against -1 and not as a boolean. For "a" and "b?c" it is 1;
// stored, those two would read back as three lines.
qsizetype FirstAdListWithSeparator(const QStringList& lines) {
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].contains('?')) return i;
  return -1;
}

QString PresetPath(const QString& presetFolder, const QString& name) {
  return IsValidPresetName(name) ? presetFolder + name + ".prs" : QString();
}

void ListPresets(const QString& presetFolder, QStringList& names) {
  ListFilesByExt(presetFolder, "prs", names);
}

bool LoadPreset(const QString& presetFolder, const QString& name, GeneratorTemplate& value) {
  const QString path = PresetPath(presetFolder, name);
  // Checked before reading because missing keys take defaults, which would make an absent preset
  // look like a loaded one.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  value = ReadPreset(IniFile(path));
  return true;
}

bool SavePreset(const QString& presetFolder, const QString& name, const GeneratorTemplate& value,
                QString* error) {
  const QString path = PresetPath(presetFolder, name);
  // Leaves before the IniFile exists, so an invalid name touches no file.
  if (path.isEmpty()) {
    if (error) *error = "Недопустимое имя шаблона: \"" + name + "\"";
    return false;
  }
  IniFile preset(path);
  WritePreset(preset, value);
  return preset.Save(error);
}

bool DeletePreset(const QString& presetFolder, const QString& name) {
  const QString path = PresetPath(presetFolder, name);
  // The tests run left to right, so removal is attempted only for a valid name and an existing
  // regular file; a failed removal also gives false.
  return !path.isEmpty() && QFileInfo(path).isFile() && QFile::remove(path);
}

// PresetPath always ends in ".prs", so no preset name reaches this file; the name "default" means
// "default.prs".
QString DefaultTemplatePath(const QString& presetFolder) { return presetFolder + "default.prs.1"; }

QString GeneratorOptionsPath(const QString& programFolder) { return programFolder + "Weaver.ini"; }

GeneratorOptions ReadGeneratorOptions(const QString& path) {
  const IniFile file(path);
  GeneratorOptions o;
  o.minTime = Clamped(file.ReadInteger("Options", "MinTime", 2), 0, 5);
  o.findTime = Clamped(file.ReadInteger("Options", "FindTime", 5), 0, 10);
  o.tryCount = Clamped(file.ReadInteger("Options", "TryCount", 100), 0, 50000);
  // The lower bound is 10, not 0 as for the other options: FindTry=3 is read as 10.
  o.findTry = Clamped(file.ReadInteger("Options", "FindTry", 50), 10, 100);
  o.cfadeLen = Clamped(file.ReadInteger("Options", "CfadeLen", 0), 0, 10);
  return o;
}

bool WriteGeneratorOptions(const QString& path, const GeneratorOptions& options, QString* error) {
  IniFile file(path);
  // Values go out unclamped; ReadGeneratorOptions brings them into range when they are next read.
  file.WriteInteger("Options", "MinTime", options.minTime);
  file.WriteInteger("Options", "FindTime", options.findTime);
  file.WriteInteger("Options", "TryCount", options.tryCount);
  file.WriteInteger("Options", "FindTry", options.findTry);
  file.WriteInteger("Options", "CfadeLen", options.cfadeLen);
  return file.Save(error);
}
