#pragma once
// Language files of the three programs ("Lang/<folder>/lang.ini", "lang_b.ini", "lang_g.ini"):
// finding the language folder, reading a file as data, and putting its texts into a window by
// control name. A language file comes from anywhere (a station copies folders between machines),
// so reading it never trusts it: the file is read up to 1 MiB, each value up to 4096 characters,
// NUL bytes are dropped, broken bytes become U+FFFD, and a UTF-8 byte-order mark means UTF-8
// whatever the station code page. Texts are taken as they stand; none is used as a format.
// Windows take the texts with ui/language_texts.h. UI thread.
#include <QList>
#include <QString>
#include <QStringList>

#include "common/settings/ini_file.h"

namespace language {

constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kMaxValueChars = 4096;

class LanguageFile {
 public:
  LanguageFile() = default;
  explicit LanguageFile(const QString& path) { Load(path); }
  // False (and an empty file) when the file is missing or unreadable.
  bool Load(const QString& path);
  void FromBytes(const QByteArray& bytes);
  bool Found() const { return found_; }
  // The file as settings (for readers that take an IniFile; values are not cut there).
  const IniFile& Ini() const { return ini_; }

  bool HasSection(const QString& section) const { return ini_.HasSection(section); }
  bool HasKey(const QString& section, const QString& key) const { return ini_.HasKey(section, key); }
  QStringList Keys(const QString& section) const { return ini_.Keys(section); }
  QString Text(const QString& section, const QString& key, const QString& def = QString()) const;
  // Replaces `*target` when the key exists; otherwise the program keeps the text it has.
  void Take(const QString& section, const QString& key, QString* target) const;
  // The keys prefix+first .. prefix+last in order, `def` for each missing one.
  QStringList List(const QString& section, const QString& prefix, int first, int last,
                   const QString& def = QStringLiteral("-")) const;

 private:
  IniFile ini_;
  bool found_ = false;
};

// --- the language folder ------------------------------------------------------------------------

// "LangDir" as a folder name: "" for a value that would leave "Lang/" or name a path ("..",
// "/", "\"); the auto-selection value "/" is also "" here (the caller chooses).
QString SafeFolderName(const QString& langDir);
// The real name of the subfolder of "Lang/" that matches `name` without regard to case and holds
// `file` (e.g. "lang.ini"; empty: any folder), "" when there is none.
QString ExistingFolder(const QString& programFolder, const QString& name, const QString& file = QString());
// The language for a locale name such as "uk_UA": ru RU, en EN, uk UA, ro RO, de DE, anything
// else EN.
QString FolderForLocale(const QString& localeName);
// The folder to use for "LangDir": a safe stored name as it stands (its real spelling when a
// folder matches it without regard to case); otherwise (auto-selection, a refused or empty value)
// the locale's language, then "EN", then "RU", then the first folder, each only when it holds
// "lang.ini". "" when no folder has one.
QString ResolveFolder(const QString& programFolder, const QString& langDir, const QString& localeName);
// programFolder + "Lang/" + folder + "/", "" for an empty folder.
QString FolderPath(const QString& programFolder, const QString& folder);
// The folder named by "LangDir" of the station's "system.ini", resolved as above.
QString StationFolderPath(const QString& programFolder, const QString& localeName);

struct Choice {
  QString folder;  // subfolder of "Lang/"
  QString name;    // first line of its "name" file; the folder name when it has none
};
// One entry per subfolder of "Lang/", in name order.
QList<Choice> AvailableLanguages(const QString& programFolder);

// The help page `topic` ("index.htm", "quickstart.htm", "settings.htm", "schedule.htm") of a
// language folder path; "" when the page is not there (F1 then opens nothing).
QString HelpPage(const QString& folderPath, const QString& topic);

}  // namespace language
