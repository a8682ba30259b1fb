/*
 * Holds what the generator does between its window, the disk and the player, so each operation can
 * run with no window open. Every path is built from folder_, while strings_ supplies the texts for
 * a failed start and for the catalogue size, so a language loaded after Start no longer affects
 * that failure message. Two pieces of state decide whether a list can leave the program:
 * listReady_, set from outside after a run, and playerWindow_, learned from the player's hello.
 * Start comes before any generation, since it deletes the previous output file.
 */
#include "generator/weaver_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "common/ipc/protocol.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "common/util/atomic_file.h"
#include "common/settings/language_file.h"

// Starts from a copy of `base`, so the result is usable even when nothing can be read: an empty
// path or one that is not a file returns those strings, no captions and `found` false.
GeneratorLanguage ReadGeneratorLanguage(const QString& path, const GeneratorStrings& base) {
  GeneratorLanguage language;
  language.strings = base;
  if (path.isEmpty() || !QFileInfo(path).isFile()) return language;
  language.found = true;
  const IniFile file = language::LanguageFile(path).Ini();
  for (const QString& key : file.Keys("Captions")) language.captions.append({key, file.ReadString("Captions", key)});
  // The position in this array is the number in the key: "s0" fills notEnoughTracks and "s4"
  // catalogueSize. Reordering the entries would put translated texts in the wrong places, and the
  // loop bound must match their count.
  QString* strings[] = {&language.strings.notEnoughTracks, &language.strings.errorCaption, &language.strings.none,
                        &language.strings.cannotCreate, &language.strings.catalogueSize};
  for (int i = 0; i < 5; ++i) {
    const QString key = "s" + QString::number(i);
    // A key absent from the file leaves the base text, so a partial translation works.
    if (file.HasKey("Strings", key)) *strings[i] = file.ReadString("Strings", key);
  }
  return language;
}

// The folder must end with a separator, because subfolder names are appended directly: "/radio/"
// gives "/radio/Temp".
WeaverSession::WeaverSession(const QString& programFolder) : folder_(programFolder) {}

bool WeaverSession::Start(QString* message) {
  // A new station on Linux has no installer to make the working folders.
  QDir().mkpath(folder_ + "Temp");
  QDir().mkpath(folder_ + "Log");
  QString error;
  // The folders come first, as the log file cannot be created in a missing one. The old list is
  // then removed even if this fails.
  const bool opened = generator_.OpenLogs(LogPath(), &error);
  QFile::remove(OutputPath());
  if (!opened && message) *message = strings_.cannotCreate + ArtistLogPath();
  return opened;
}

QString WeaverSession::LanguagePath() const {
  // The player's rules for "LangDir": a refused value ("..", a path) or the auto-selection value
  // gives the locale's language; none gives no file.
  const QString folder = language::StationFolderPath(folder_, QLocale::system().name());
  // An empty folder has to stay an empty path; adding the file name to it would point at
  // "lang_g.ini" in the current directory.
  return folder.isEmpty() ? QString() : folder + "lang_g.ini";
}

// The strings in force serve as the base, so a second call layers its file over the first: keys it
// lacks keep their present text. The generator gets the same set, which keeps its messages in the
// same language as the session's.
GeneratorLanguage WeaverSession::LoadLanguage() {
  GeneratorLanguage language = ReadGeneratorLanguage(LanguagePath(), strings_);
  strings_ = language.strings;
  generator_.SetStrings(strings_);
  return language;
}

void WeaverSession::LoadCatalogue(const QString& path) {
  const bool read = generator_.LoadCatalogue(path);
  const QFileInfo file(path);
  // The count comes from the file's size, with an incomplete last record dropped by the integer
  // division. A failed read, an empty path or a path that is not a file counts 0.
  const qint64 inFile = read && !path.isEmpty() && file.isFile() ? file.size() / kCatalogueRecordSize : 0;
  // The larger number wins: if the generator holds 15001 records of a file with 1000000, the
  // result is 1000000; if the size gave 0, the generator's own count stands.
  recordsInFile_ = std::max<qint64>(generator_.CatalogueCount(), inFile);
}

QString WeaverSession::CatalogueSizeText() const {
  // s4 comes from a language file: only its first "%d" is a number; any other "%" stays text.
  QString text = strings_.catalogueSize;
  const qsizetype at = text.indexOf("%d");
  // With 1200 records, "50% of %d, %d" becomes "50% of 1200, %d". A text without "%d" is returned
  // unchanged.
  if (at >= 0) text.replace(at, 2, QString::number(CatalogueCount()));
  return text;
}

// --- presets -------------------------------------------------------------------------------------

QStringList WeaverSession::PresetNames() const {
  QStringList names;
  ListPresets(PresetFolderPath(), names);
  return names;
}

std::optional<GeneratorTemplate> WeaverSession::ReadPresetNamed(const QString& name) const {
  GeneratorTemplate value;
  if (!LoadPreset(PresetFolderPath(), name, value)) return std::nullopt;
  return value;
}

std::optional<GeneratorTemplate> WeaverSession::ReadDefaultTemplate() const {
  const QString path = DefaultTemplatePath(PresetFolderPath());
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return ReadPreset(IniFile(path));
}

bool WeaverSession::SavePresetNamed(const QString& name, const GeneratorTemplate& value) {
  // This gives the index of the first offending path, or a negative number when there is none.
  // Checking before SavePreset means a refused template leaves the preset's file untouched.
  const qsizetype bad = FirstAdListWithSeparator(value.adLists);
  if (bad >= 0) {
    ReportMessage(MessageKind::Error, "Error",
                  "Путь к плейлисту с рекламой не может содержать \"?\": " + value.adLists[bad]);
    return false;
  }
  QString error;
  if (!SavePreset(PresetFolderPath(), name, value, &error)) {
    ReportMessage(MessageKind::Error, "Error", error);
    return false;
  }
  return true;
}

void WeaverSession::DeletePresetNamed(const QString& name) { DeletePreset(PresetFolderPath(), name); }

void WeaverSession::WriteOptions(const GeneratorOptions& options) {
  QString error;
  if (!WriteGeneratorOptions(OptionsPath(), options, &error))
    ReportMessage(MessageKind::Error, "Error", OptionsPath() + ": " + error);
}

// --- the generated list ------------------------------------------------------------------------------

bool WeaverSession::SaveListAs(const QString& target) {
  const QFileInfo source(OutputPath()), destination(target);
  // canonicalFilePath resolves symbolic links, so a link to the list is recognised as the list
  // itself. It returns an empty string for a missing file, and two missing files would then
  // compare equal, hence the absolute path in that case.
  const QString sourcePath = source.exists() ? source.canonicalFilePath() : source.absoluteFilePath();
  const QString destinationPath = destination.exists() ? destination.canonicalFilePath() : destination.absoluteFilePath();
  if (sourcePath == destinationPath) {
    ReportMessage(MessageKind::Error, "Error", "Плейлист нельзя сохранить в самого себя: " + target);
    return false;
  }
  QByteArray bytes;
  // The flag is tested as well as the file, because a file may exist while listReady_ is false, as
  // when a run has failed.
  if (!listReady_ || !source.isFile() || !ReadWholeFile(OutputPath(), bytes)) {
    ReportMessage(MessageKind::Error, "Error", "Плейлист ещё не создан: нажмите \"Генерировать\".");
    return false;
  }
  QString error;
  if (!WriteFileAtomic(target, bytes, &error)) {
    ReportMessage(MessageKind::Error, "Error", target + ": " + error);
    return false;
  }
  return true;
}

QString WeaverSession::ReportToOpen() const { return QFileInfo(LogPath()).isFile() ? LogPath() : QString(); }

// --- messages ------------------------------------------------------------------------------------------

int64_t WeaverSession::HandleMessage(uint32_t message, int64_t wParam, int64_t lParam, WindowAction* action) {
  WindowAction next = WindowAction::None;
  int64_t result = 0;
  switch (message) {
    case UM_CLOSE:
      next = WindowAction::Close;
      break;
    case UM_HELLO:
      // The handle is kept either way; a hello meant for another program closes the generator.
      playerWindow_ = static_cast<ipc::WindowHandle>(wParam);
      if (lParam != kHelloGenerator) next = WindowAction::Close;
      break;
    case UM_PING:
      next = WindowAction::ToFront;
      result = kGeneratorPingAnswer;
      break;
    default:
      break;
  }
  // The action is written for every message, None included, so a value left in the caller's
  // variable from an earlier message does not survive.
  if (action) *action = next;
  return result;
}

bool WeaverSession::SendToPlayer(ipc::MessageBus& bus) {
  // A handle of 0 means no player is known; a hello carrying 0 brings that state back.
  if (!listReady_ || playerWindow_ == 0) return false;
  // The message carries only kTempListStack, not the list or its path. Its result is dropped, so
  // true means sent, not loaded.
  bus.SendMessage(playerWindow_, UM_LOAD_TEMP_LIST, kTempListStack, 0);
  return true;
}
