#pragma once
// The generator's six-step template as the window holds it, its ".prs" preset files in
// "Presets/Generator/" and the five generation options of "Weaver.ini". Plain data and free
// functions; UI thread (they read and write files).
#include <QString>
#include <QStringList>

class IniFile;

// What a template asks for. Values are those the window's controls would hold after loading a
// preset, so they are always inside the controls' ranges; the initial values are the preset's
// reading defaults (what a window without a default template shows).
struct GeneratorTemplate {
  // Step 1: 1 = a number of tracks, 2 = an amount of air time from a start hour.
  int step1Type = 1;
  int trackCount = 1;      // 0..10000, used when step1Type is 1
  int minutes = 0;         // 0..1440, used when step1Type is 2
  int startHour = 1;       // 0..23
  bool isStartTime = false;
  // Step 2: 1 = draw from the whole catalogue, 2 = only tracks whose comment holds a word.
  int step2Type = 1;
  bool dontRepeat = false;
  bool noRepeatArtists = false;
  QString comment;         // comma-separated words
  // Step 3: rotation items every N catalogue tracks; order 1 = shuffled, 2 = as listed.
  bool isRotation = false;
  int rotationType = 1;
  int rotationEvery = 1;   // 1..100
  QString rotationList;
  // Step 4: a jingle at every N-th position.
  bool isJingles = false;
  int jingleEvery = 1;     // 1..100
  QString jingleList;
  // Step 5: hourly time signals (time mode only).
  bool isClock = false;
  QString clockList;
  // Step 6: advertisement playlists, each named by its start time (time mode only).
  bool isAds = false;
  QStringList adLists;
};

// The generation options of "Weaver.ini" [Options], within the sliders' ranges.
struct GeneratorOptions {
  int minTime = 2;     // minutes, 0..5: a rest this short may be left unfilled
  int findTime = 5;    // minutes, 0..10: below this rest, long tracks trigger the special selection
  int tryCount = 100;  // 0..50000: extra draws allowed per track beyond the catalogue count
  int findTry = 50;    // 10..100: candidates examined by the special selection
  int cfadeLen = 0;    // seconds, 0..10: charged to each catalogue track while filling
};

// The template the window holds after loading `preset`: missing keys take their reading
// defaults, numbers are clamped to the controls' ranges, a Type other than 1 selects its step's
// second choice, Count fills the track count or the minutes (the other becomes 0), and a preset
// that sets both no-repeat boxes keeps only "no repeated artists" (the box applied last clears
// the other).
GeneratorTemplate ReadPreset(const IniFile& preset);
// Writes every preset key into `preset` (existing lines are updated, missing ones added in the
// preset's key order). Count holds the track count in track mode and the minutes in time mode.
void WritePreset(IniFile& preset, const GeneratorTemplate& value);

// Step6.Lists: every line followed by "?". Splitting keeps each part before a "?" and drops the
// text after the last one.
QString JoinAdLists(const QStringList& lines);
QStringList SplitAdLists(const QString& stored);

// The preset folder below the station folder ("Presets/Generator/").
QString PresetFolder(const QString& programFolder);
// A preset name names one file in the preset folder: it must not be empty, must not hold a
// folder separator or a control character (NUL included), and must not begin with "." (a hidden
// file, or "." and ".." themselves), so a typed name cannot reach outside the folder.
bool IsValidPresetName(const QString& name);
// Step6.Lists separates its lines with "?", so a line holding one would come back as two: the
// index of the first such line, -1 when there is none.
qsizetype FirstAdListWithSeparator(const QStringList& lines);
// folder + name + ".prs"; empty for an invalid name.
QString PresetPath(const QString& presetFolder, const QString& name);
// The names of the "*.prs" files of the folder (file name without ".prs"), in directory order;
// an empty list when the folder is missing. "default.prs.1" is not one of them.
void ListPresets(const QString& presetFolder, QStringList& names);
// Loads the preset file of `name` into `value`; false (and `value` untouched) when the name is
// invalid or the file does not exist.
bool LoadPreset(const QString& presetFolder, const QString& name, GeneratorTemplate& value);
// Writes the template to the preset of `name` (created or updated key by key), atomically.
// False with the reason in `error` for an invalid name or a file that cannot be written.
bool SavePreset(const QString& presetFolder, const QString& name, const GeneratorTemplate& value,
                QString* error = nullptr);
// Deletes the preset of `name` when it exists; false when nothing was deleted.
bool DeletePreset(const QString& presetFolder, const QString& name);
// The default template "default.prs.1" of the preset folder.
QString DefaultTemplatePath(const QString& presetFolder);

// "Weaver.ini" in the station folder.
QString GeneratorOptionsPath(const QString& programFolder);
// The options of the file (defaults for a missing file or key), clamped to the sliders' ranges.
GeneratorOptions ReadGeneratorOptions(const QString& path);
// Writes the five keys in the order MinTime, FindTime, TryCount, FindTry, CfadeLen, keeping any
// other lines of the file; atomic. False with the reason in `error` on failure.
bool WriteGeneratorOptions(const QString& path, const GeneratorOptions& options, QString* error = nullptr);
