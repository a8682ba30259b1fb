/*
 * Supplies the player's translated texts and keeps the choice of language. Loading resolves a
 * language folder, reads its lang.ini and lays the keyed strings it finds over the built-in
 * Russian ones; window captions are then applied from that same loaded file, so loading has to
 * come first. Storing a choice only writes system.ini and leaves the loaded texts as they are. The
 * help site and support address come from system.ini too, not from the language file.
 */
#include "player/frame/player_language.h"

#include <QUrl>
#include <QUrlQuery>

#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"

// Position in this list is the key number in the language file: entry 3, "Треков", is replaced by
// key "s3". Inserting or reordering entries would attach existing translations to the wrong texts.
const PlayerStrings& BuiltInPlayerStrings() {
  static const PlayerStrings strings{
      QStringLiteral("Ошибка: генератор не запущен!"),
      QStringLiteral("Сохранить текущий плейлист?"),
      QStringLiteral("Ошибка: база не запущена! Функция поиска в базе будет недоступна."),
      QStringLiteral("Треков"),
      QStringLiteral("Больше ничего не найдено!"),
      QStringLiteral("Детектор тишины"),
      QStringLiteral("Приоритет"),
      QStringLiteral("Bкл"),  // the first letter is the Latin capital B
      QStringLiteral("Bыкл"),
      QStringLiteral("Настройки вступят в силу после перезапуска программы"),
      QStringLiteral("Внимание! Удалятся файлы с диска. Продолжить?"),
  };
  return strings;
}

// `current` supplies the fallback for the numbered strings only; the column and choice lists come
// from `file` alone.
PlayerKeyedTexts ReadPlayerKeyedTexts(const language::LanguageFile& file, const PlayerStrings& current) {
  PlayerKeyedTexts texts;
  texts.findIndexes = file.List(QStringLiteral("FindIndexes"), QStringLiteral("i"), 1, 8);
  texts.playlistColumns = file.List(QStringLiteral("PlaylistColumns"), QStringLiteral("c"), 0, 4);
  texts.findColumns = file.List(QStringLiteral("FindlistColumns"), QStringLiteral("c"), 0, 3);
  texts.scheduleColumns = file.List(QStringLiteral("ScheduleColumns"), QStringLiteral("c"), 0, 3);
  texts.closeChoices = file.List(QStringLiteral("Settings.Other"), QStringLiteral("cl"), 0, 1);
  texts.volumeChoices = file.List(QStringLiteral("Settings.Other"), QStringLiteral("vl"), 0, 1);
  texts.strings = current;
  for (int i = 0; i < kPlayerStringCount; ++i)
    file.Take(QStringLiteral("Strings"), QStringLiteral("s%1").arg(i), &texts.strings[static_cast<size_t>(i)]);
  return texts;
}

const std::array<ControlSection, 6>& MainWindowSections() {
  using language::TextProperty;
  static const std::array<ControlSection, 6> sections{{
      {"Form1.Captions", TextProperty::Caption},
      {"Form1.Hints", TextProperty::Hint},
      {"Form1.MenuHints", TextProperty::Hint},
      {"Form1.Commands", TextProperty::Caption},
      {"Form1.MenuItems", TextProperty::Caption},
      {"Form1.AHints", TextProperty::Hint},
  }};
  return sections;
}

// `folder_` keeps the name as given, while the path is built from the checked name, so the two can
// differ.
void PlayerLanguage::Load(const QString& programFolder, const QString& folder) {
  folder_ = folder;
  folderPath_ = language::FolderPath(programFolder, language::SafeFolderName(folder));
  // An empty path swaps in a blank language file, so no entries of the previously loaded language
  // linger. Otherwise the path must end in a separator, because the file name is appended
  // directly.
  if (folderPath_.isEmpty()) file_ = language::LanguageFile();
  else file_.Load(folderPath_ + QStringLiteral("lang.ini"));
  // The strings start again from the built-in texts: a language without a key gives the
  // built-in text, not the previous language's.
  keyed_ = ReadPlayerKeyedTexts(file_, BuiltInPlayerStrings());
}

// Applies the section as captions whatever its name, so a hint section does not belong here.
int PlayerLanguage::ApplyWindowTexts(QWidget* window, const QString& section) const {
  return language::ApplyControlSection(window, file_, section, language::TextProperty::Caption);
}

// An empty choice is stored as "En"; a name that the folder check reduces to nothing is refused
// before anything is written.
bool StoreLanguageChoice(IniFile& systemIni, const QString& folder) {
  const QString name = language::SafeFolderName(folder.isEmpty() ? QStringLiteral("En") : folder);
  if (name.isEmpty()) return false;
  // The change is made on a copy and handed back only after a successful save, so on failure the
  // caller's settings still hold the old language.
  IniFile updated = systemIni;
  updated.WriteString(QStringLiteral("Options"), QStringLiteral("LangDir"), name);
  if (!updated.Save()) return false;
  systemIni = updated;
  return true;
}

// The station says where its help lives: a product of its own has no site or address built in
// that could lead an operator astray.
QString ProductWebSite() {
  return IniFile(ProgramFolder() + QStringLiteral("system.ini")).ReadString(QStringLiteral("Help"), QStringLiteral("WebSite"));
}
QString SupportAddress() {
  return IniFile(ProgramFolder() + QStringLiteral("system.ini")).ReadString(QStringLiteral("Help"), QStringLiteral("SupportMail"));
}

// Version "2.1" gives the subject "Valmora 2.1".
QString SupportMailUrl(const QString& version) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(SupportAddress());
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Valmora ") + version);
  url.setQuery(query);
  return url.toString();
}
