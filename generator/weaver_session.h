#pragma once
// The generator program's frame without its window: the station paths, the start-up steps (the
// working folders, the artist log, the stale list removed, the language file), the preset
// folder's operations with their messages, "Сохранить в файл", "Показать отчет", and its side of
// the messages with the player ("Отправить в плеер", UM_HELLO, UM_PING, UM_CLOSE). The window
// (TWeaverWnd) calls these and shows what they return; tests drive them directly. UI thread.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "common/ipc/message_bus.h"
#include "generator/generator_random.h"
#include "generator/generator_template.h"
#include "generator/playlist_generator.h"

// The generator's language file "Lang/<LangDir>/lang_g.ini": [Captions] in file order (a
// component name and its text) and the strings of [Strings] that it replaces.
struct GeneratorLanguage {
  bool found = false;
  QList<QPair<QString, QString>> captions;
  GeneratorStrings strings;
};
// Reads the language file; a missing file keeps `base` and has no captions.
GeneratorLanguage ReadGeneratorLanguage(const QString& path, const GeneratorStrings& base);

class WeaverSession {
 public:
  // What the window does after a message from the player.
  enum class WindowAction { None, Close, ToFront };

  explicit WeaverSession(const QString& programFolder);

  const QString& ProgramFolder() const { return folder_; }
  QString OutputPath() const { return PlaylistGenerator::DefaultOutputPath(folder_); }  // "Temp/Stack.m3u"
  QString LogPath() const { return PlaylistGenerator::DefaultLogPath(folder_); }
  QString ArtistLogPath() const { return PlaylistGenerator::ArtistLogPath(LogPath()); }
  QString PresetFolderPath() const { return PresetFolder(folder_); }
  QString OptionsPath() const { return GeneratorOptionsPath(folder_); }

  // Start-up, before the window is shown: creates "Temp" and "Log" when they are missing (a new
  // station has no installer to make them), creates the artist log and deletes a stale
  // "Temp/Stack.m3u". False when the artist log cannot be created: `message` then holds s3
  // followed by its path, to be shown once.
  bool Start(QString* message);
  // "Lang/" + LangDir of "system.ini" [Options] + "/lang_g.ini".
  QString LanguagePath() const;
  // Reads the language file and takes its strings (also into the generator).
  GeneratorLanguage LoadLanguage();
  const GeneratorStrings& Strings() const { return strings_; }

  PlaylistGenerator& Generator() { return generator_; }
  // The database file named on the command line; an empty path gives an empty catalogue.
  void LoadCatalogue(const QString& path);
  // The records of the catalogue file. Generation draws from the first 15 001 of them, but the
  // size label tells the file's own count (a million-record file reads 1000000, in red).
  qint64 CatalogueCount() const { return recordsInFile_; }
  bool CatalogueOverLimit() const { return recordsInFile_ > PlaylistGenerator::kCatalogueWarnCount; }
  // Format(s4) with the record count.
  QString CatalogueSizeText() const;

  // --- presets (messages through ReportMessage) --------------------------------------------
  QStringList PresetNames() const;
  // The preset of `name` when its file exists.
  std::optional<GeneratorTemplate> ReadPresetNamed(const QString& name) const;
  // "default.prs.1" when it exists.
  std::optional<GeneratorTemplate> ReadDefaultTemplate() const;
  // "Сохранить": refuses (with a message) a name that cannot be a file name of the folder and a
  // template whose advertisement lines hold "?"; reports a file that cannot be written.
  bool SavePresetNamed(const QString& name, const GeneratorTemplate& value);
  // "Удалить": deletes the preset's file when it exists (no confirmation).
  void DeletePresetNamed(const QString& name);

  GeneratorOptions ReadOptions() const { return ReadGeneratorOptions(OptionsPath()); }
  // At close; a failure is reported.
  void WriteOptions(const GeneratorOptions& options);

  // --- the generated list -----------------------------------------------------------------
  // True once a generation succeeded (the list can be sent or saved); a run that starts or
  // fails clears it.
  bool ListReady() const { return listReady_; }
  void SetListReady(bool ready) { listReady_ = ready; }
  // "Сохранить в файл": copies "Temp/Stack.m3u" to `target` through a temporary file renamed
  // over it. Refuses "Stack.m3u" itself and reports every failure (no list yet included).
  bool SaveListAs(const QString& target);
  // "Показать отчет": the generation log when it exists, else empty (nothing opens).
  QString ReportToOpen() const;

  // --- messages --------------------------------------------------------------------------
  // UM_CLOSE, UM_HELLO, UM_PING; the result and what the window does next.
  int64_t HandleMessage(uint32_t message, int64_t wParam, int64_t lParam, WindowAction* action);
  ipc::WindowHandle PlayerWindow() const { return playerWindow_; }
  // "Отправить в плеер": UM_LOAD_TEMP_LIST 0 to the player that said hello. False when no list
  // is ready or no player is known (nothing is sent).
  bool SendToPlayer(ipc::MessageBus& bus);

 private:
  QString folder_;
  GeneratorRandom random_;
  PlaylistGenerator generator_{random_};
  GeneratorStrings strings_;
  ipc::WindowHandle playerWindow_ = 0;
  bool listReady_ = false;
  qint64 recordsInFile_ = 0;
};
