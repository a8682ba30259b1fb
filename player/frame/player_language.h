#pragma once
// The player's language: the texts of "lang.ini" in the language folder, read into the values the
// windows take (keyed lists, column captions, the settings dialog's choices, the program's
// messages "Strings" s0..s10), the help pages of the folder, and the language choice. The
// windows apply the control sections with language::ApplyControlSection. UI thread.
#include <QString>
#include <QStringList>
#include <array>

#include "ui/language_texts.h"

class IniFile;

// "Strings" s0..s10 with their built-in texts.
enum PlayerString {
  kStrGeneratorNotStarted = 0,
  kStrSavePlaylist = 1,
  kStrDatabaseNotStarted = 2,
  kStrTracks = 3,
  kStrNothingMoreFound = 4,
  kStrSilenceDetector = 5,
  kStrPriority = 6,
  kStrOn = 7,
  kStrOff = 8,
  kStrRestartNeeded = 9,
  kStrDeleteFromDisk = 10,
  kPlayerStringCount = 11,
};
using PlayerStrings = std::array<QString, kPlayerStringCount>;
const PlayerStrings& BuiltInPlayerStrings();

// The keyed sections of "lang.ini"; each missing key is "-" (the strings keep their texts).
struct PlayerKeyedTexts {
  QStringList findIndexes;      // "FindIndexes" i1..i8
  QStringList playlistColumns;  // "PlaylistColumns" c0..c4
  QStringList findColumns;      // "FindlistColumns" c0..c3
  QStringList scheduleColumns;  // "ScheduleColumns" c0..c3
  QStringList closeChoices;     // "Settings.Other" cl0, cl1
  QStringList volumeChoices;    // "Settings.Other" vl0, vl1
  PlayerStrings strings;
};
PlayerKeyedTexts ReadPlayerKeyedTexts(const language::LanguageFile& file, const PlayerStrings& current);

// Control sections of the main window, with the property each one sets.
struct ControlSection {
  const char* section;
  language::TextProperty property;
};
const std::array<ControlSection, 6>& MainWindowSections();

class PlayerLanguage {
 public:
  // Reads "Lang/<folder>/lang.ini" under `programFolder` (`folder` as the frame resolved it;
  // "" reads nothing).
  void Load(const QString& programFolder, const QString& folder);
  const QString& Folder() const { return folder_; }
  QString FolderPath() const { return folderPath_; }
  const language::LanguageFile& File() const { return file_; }
  const PlayerKeyedTexts& Keyed() const { return keyed_; }
  const QString& String(PlayerString which) const { return keyed_.strings[static_cast<size_t>(which)]; }
  // A window opened later: its control section ("Settings.Captions", "Schedule.Captions",
  // "JinList.Captions", "Hotkey.Captions").
  int ApplyWindowTexts(QWidget* window, const QString& section) const;
  // The help page of the language folder; "" when it is not there.
  QString HelpPage(const QString& topic) const { return language::HelpPage(folderPath_, topic); }

 private:
  QString folder_;
  QString folderPath_;
  language::LanguageFile file_;
  PlayerKeyedTexts keyed_ = ReadPlayerKeyedTexts(language::LanguageFile(), BuiltInPlayerStrings());
};

// The language dialog's "OK": `folder` ("En" when nothing was chosen) written as "LangDir" of
// `systemIni` (saved at once). False when it could not be written or the name is refused.
bool StoreLanguageChoice(IniFile& systemIni, const QString& folder);

// The web site and the support address of the help menu: "system.ini" [Help] "WebSite" and
// "SupportMail"; the menu entries (and the preferences' link label) are hidden while empty.
QString ProductWebSite();
QString SupportAddress();
// "mailto:" the support address with "Valmora <version>" as the subject.
QString SupportMailUrl(const QString& version);
