/*
 * Moves the catalogue's switches between ini file and struct through one table, so reading and
 * writing share the same keys; the language texts use a similar local table.
 */
#include "database/catalogue/catalogue_options.h"

#include "common/settings/ini_file.h"

namespace {

const QString kOptions = QStringLiteral("Options");

struct Switch {
  const char* key;
  bool CatalogueOptions::*member;
};

// A switch missing from this table keeps its struct default on reading and is not written.
constexpr Switch kSwitches[] = {
    {"NoEmpty", &CatalogueOptions::noEmpty},
    {"NoError", &CatalogueOptions::noError},
    {"CheckTimeOnce", &CatalogueOptions::checkTimeOnce},
    {"CountTime", &CatalogueOptions::countTime},
    {"OverwriteOnCopy", &CatalogueOptions::overwriteOnCopy},
    {"OpenLastBase", &CatalogueOptions::openLastBase},
    {"QSearch", &CatalogueOptions::qSearch},
    {"ParseFN", &CatalogueOptions::parseFN},
};

}  // namespace

CatalogueOptions ReadCatalogueOptions(const IniFile& ini) {
  CatalogueOptions options;
  // Each member's own default is passed as the fallback: with no NoEmpty key, noEmpty stays true.
  for (const Switch& s : kSwitches)
    options.*s.member = ini.ReadBool(kOptions, QLatin1String(s.key), options.*s.member);
  return options;
}

void WriteCatalogueOptions(IniFile& ini, const CatalogueOptions& options) {
  for (const Switch& s : kSwitches) ini.WriteBool(kOptions, QLatin1String(s.key), options.*s.member);
}

void ReadCatalogueTexts(const IniFile& languageFile, CatalogueTexts& texts) {
  const QString section = QStringLiteral("Strings");
  const struct {
    const char* key;
    QString* text;
  } keys[] = {
      {"_p_addtracks", &texts.addTracks},       {"_p_scanfolders", &texts.scanFolders},
      {"_p_readtags", &texts.readTags},         {"_p_counttime", &texts.countTime},
      {"_ask_delfile", &texts.askDeleteFile},   {"_ask_savebase", &texts.askSaveBase},
      {"_ask_checkbase", &texts.askCheckBase},  {"_str1", &texts.recordsRemoved},
  };
  // The text already in `texts` is the fallback, so a missing key leaves it unchanged.
  for (const auto& k : keys) *k.text = languageFile.ReadString(section, QLatin1String(k.key), *k.text);
}
