#pragma once
// The catalogue's switches from the options file "Base.ini", section "Options", and the
// translatable texts of the scan, check and delete operations ("Strings" of the language file).
#include <QString>

class IniFile;

struct CatalogueOptions {
  bool noEmpty = true;          // files without a tag are not added (unless parseFN)
  bool noError = true;          // no "Error! File: " messages while adding
  bool checkTimeOnce = true;    // time counting skips records with a known duration
  bool countTime = true;        // count durations right after a folder scan
  bool overwriteOnCopy = false; // copying files replaces existing ones
  bool openLastBase = false;    // open the last base at start
  bool qSearch = true;          // quick search while typing
  bool parseFN = true;          // artist and title from the file name when a file has no tag
};

// Reads the switches with their defaults (a missing file or key keeps the default).
CatalogueOptions ReadCatalogueOptions(const IniFile& ini);
// Writes every switch as "1" / "0".
void WriteCatalogueOptions(IniFile& ini, const CatalogueOptions& options);

// Texts of the language section "Strings"; the defaults are the built-in Russian texts.
struct CatalogueTexts {
  QString addTracks = QStringLiteral("Добавление треков...");      // _p_addtracks
  QString scanFolders = QStringLiteral("Сканирование папок...");   // _p_scanfolders
  QString readTags = QStringLiteral("Чтение тегов...");            // _p_readtags
  QString countTime = QStringLiteral("Подсчет времени...");        // _p_counttime
  QString askDeleteFile = QStringLiteral("Удалить файл?");          // _ask_delfile
  QString askSaveBase = QStringLiteral("База не сохранена! Сохранить?");  // _ask_savebase
  QString askCheckBase = QStringLiteral(
      "Эта операция удалит из базы информацию о файлах, которых больше нет на диске. Продолжить?");  // _ask_checkbase
  QString recordsRemoved = QStringLiteral(" записей было удалено");  // _str1
};

// Replaces the texts whose keys the language file's section "Strings" holds.
void ReadCatalogueTexts(const IniFile& languageFile, CatalogueTexts& texts);
