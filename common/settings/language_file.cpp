/*
 * Turns an INI-style language file into bounded texts and works out which subfolder of "Lang/"
 * those files come from. Raw bytes are capped and stripped of NULs before the INI parser sees
 * them, and lookups then cut each value as it is handed out. Folder choice runs from the stored
 * setting through a name check and a case-insensitive match on disk, and falls back to the locale
 * only when the setting gives no usable name. The folder functions keep no state, so each call
 * looks at the disk afresh.
 */
#include "common/settings/language_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace language {

bool LanguageFile::Load(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    // Drops the texts of an earlier load. The flag is cleared after this call because FromBytes
    // sets it to true.
    FromBytes(QByteArray());
    found_ = false;
    return false;
  }
  // Anything past 1 MiB is not a language file's text; reading stops there.
  FromBytes(file.read(kMaxFileBytes));
  found_ = true;
  return true;
}

void LanguageFile::FromBytes(const QByteArray& input) {
  // The cap counts bytes before NULs are removed, and it is applied here too for callers that pass
  // bytes directly.
  QByteArray bytes = input.left(kMaxFileBytes);
  bytes.replace(QByteArray(1, '\0'), QByteArray());
  ini_.FromBytes(bytes);
  found_ = true;
}

QString LanguageFile::Text(const QString& section, const QString& key, const QString& def) const {
  // Testing for the key keeps an empty value apart from a missing key: "Title=" gives "", not the
  // default.
  if (!ini_.HasKey(section, key)) return def;
  return ini_.ReadString(section, key).left(kMaxValueChars);
}

void LanguageFile::Take(const QString& section, const QString& key, QString* target) const {
  if (target && ini_.HasKey(section, key)) *target = Text(section, key);
}

QStringList LanguageFile::List(const QString& section, const QString& prefix, int first, int last,
                               const QString& def) const {
  QStringList out;
  // Missing keys still take a place, so positions match numbers: for 1 to 3 without key 2, the
  // default stands at index 1. The list is empty when `first` is above `last`.
  for (int i = first; i <= last; ++i) out << Text(section, prefix + QString::number(i), def);
  return out;
}

// --- the language folder ------------------------------------------------------------------------

QString SafeFolderName(const QString& langDir) {
  const QString name = langDir.trimmed();
  if (name.isEmpty() || name == QLatin1String("/")) return QString();
  // The name is refused whole, not repaired, and ".." counts anywhere in it, so "a..b" is refused
  // too.
  if (name.contains(QLatin1String("..")) || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
    return QString();
  return name;
}

QString ExistingFolder(const QString& programFolder, const QString& name, const QString& file) {
  const QString safe = SafeFolderName(name);
  if (safe.isEmpty()) return QString();
  const QDir lang(programFolder + QStringLiteral("Lang"));
  // The exact name first, then any spelling of it (folders made on Windows are "Ru" or "en").
  QStringList candidates{safe};
  for (const QString& entry : lang.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (entry != safe && entry.compare(safe, Qt::CaseInsensitive) == 0) candidates << entry;
  for (const QString& candidate : candidates) {
    const QFileInfo folder(lang.filePath(candidate));
    if (!folder.isDir()) continue;
    // A folder without `file` does not end the search: if "RU" lacks it but "Ru" beside it has it,
    // "Ru" is returned.
    if (file.isEmpty() || QFileInfo(folder.filePath() + u'/' + file).isFile()) return candidate;
  }
  return QString();
}

QString FolderForLocale(const QString& localeName) {
  // The language is the part before "_", "-", "." or "@" ("uk_UA.UTF-8"): a three-letter
  // code such as "rup" is another language than "ru".
  const QString code = localeName.section(QRegularExpression(QStringLiteral("[_.@-]")), 0, 0).toLower();
  if (code == QLatin1String("ru")) return QStringLiteral("RU");
  if (code == QLatin1String("uk")) return QStringLiteral("UA");
  if (code == QLatin1String("ro")) return QStringLiteral("RO");
  if (code == QLatin1String("de")) return QStringLiteral("DE");
  return QStringLiteral("EN");
}

QString ResolveFolder(const QString& programFolder, const QString& langDir, const QString& localeName) {
  // A stored name is kept even when its folder is missing (the built-in texts then stay and the
  // keyed lists show "-"); only a refused name or the auto-selection value chooses.
  if (const QString safe = SafeFolderName(langDir); !safe.isEmpty()) {
    // No file is asked for here, so a stored folder is used even when it holds no "lang.ini".
    const QString real = ExistingFolder(programFolder, safe);
    return real.isEmpty() ? safe : real;
  }
  const QString kLangIni = QStringLiteral("lang.ini");
  for (const QString& wanted : {FolderForLocale(localeName), QStringLiteral("EN"), QStringLiteral("RU")}) {
    const QString found = ExistingFolder(programFolder, wanted, kLangIni);
    if (!found.isEmpty()) return found;
  }
  for (const Choice& choice : AvailableLanguages(programFolder))
    if (QFileInfo(programFolder + QStringLiteral("Lang/") + choice.folder + u'/' + kLangIni).isFile()) return choice.folder;
  return QString();
}

QString FolderPath(const QString& programFolder, const QString& folder) {
  // The parts are simply joined, so `programFolder` must already end in a separator.
  return folder.isEmpty() ? QString() : programFolder + QStringLiteral("Lang/") + folder + u'/';
}

QString StationFolderPath(const QString& programFolder, const QString& localeName) {
  // Without a "system.ini" LangDir reads as empty, which leads to selection by locale.
  const IniFile system(programFolder + QStringLiteral("system.ini"));
  return FolderPath(programFolder,
                    ResolveFolder(programFolder, system.ReadString(QStringLiteral("Options"), QStringLiteral("LangDir")), localeName));
}

QList<Choice> AvailableLanguages(const QString& programFolder) {
  QList<Choice> out;
  const QDir lang(programFolder + QStringLiteral("Lang"));
  for (const QString& entry : lang.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    Choice choice{entry, entry};
    QFile name(lang.filePath(entry) + QStringLiteral("/name"));
    if (name.open(QIODevice::ReadOnly)) {
      // The name is decoded as UTF-8 with or without a byte-order mark, unlike "lang.ini", which
      // needs the mark.
      QByteArray line = name.readLine(1024);
      if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
      const QString text = QString::fromUtf8(line).trimmed();
      if (!text.isEmpty()) choice.name = text;
    }
    out << choice;
  }
  return out;
}

QString HelpPage(const QString& folderPath, const QString& topic) {
  // With an empty folder path the topic would be looked up in the working directory.
  if (folderPath.isEmpty() || topic.contains(u'/') || topic.contains(QLatin1String(".."))) return QString();
  const QString page = folderPath + topic;
  return QFileInfo(page).isFile() ? page : QString();
}

}  // namespace language
