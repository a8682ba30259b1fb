#pragma once
// The playlist generator engine behind Weaver's "Генерировать": it reads the catalogue file into
// a fixed table, draws tracks under the template's constraints, inserts rotation items, jingles,
// hourly time signals and advertisement blocks, and writes the M3U list, the generation log and
// the artist log. Count mode builds a number of tracks; time mode fills air time from a start
// hour between the fixed events of the day, in two passes into one file when the run crosses
// midnight.
//
// One thread at a time: the window runs a generation on a worker thread (GenerationJob), the
// command line on its own thread. Message boxes go to the reporter given by SetReporter (the
// job collects them and the window shows them when the run ends), else through ReportMessage.
// A run polls a cancel flag and publishes its progress (both atomics, any thread). All tables are allocated once by the constructor; a drawn track costs
// no allocation beyond the growth of the artist log's buffer (the artist test folds a record's
// artist once per catalogue load).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "database/catalogue/catalogue_record.h"
#include "generator/generator_random.h"
#include "generator/generator_template.h"

// An advertisement playlist of a time-mode pass. Its start time comes from its file name:
// characters 1-2 the hour, 4-5 the minute.
struct TAd {
  int hour = 0;
  int minute = 0;
  QString path;
  int length = 0;  // whole minutes: the playlist's "#EXTINF:" seconds div 60
};

// Fills the tag texts (Title, Artist, Album, Year, Comment, Genre) of a list entry for its file.
using ListTagReader = std::function<void(const QString& path, CatalogueRecord& entry)>;
// GetFileInfo's tag record copied field by field when the tag readers are built in; otherwise a
// reader that leaves the texts empty (entries are then listed under their file names).
ListTagReader DefaultListTagReader();

// The generator's language strings s0..s4 with their built-in texts.
struct GeneratorStrings {
  QString notEnoughTracks = "Ошибка при создании плейлиста! (недостаточно треков) ";  // s0
  QString errorCaption = "Ошибка";                                                    // s1
  QString none = "нет";                                                               // s2
  QString cannotCreate = "Невозможно создать файл ";                                  // s3
  QString catalogueSize = "База: %d файлов";                                          // s4
};

// What the result labels show after a run.
struct GenerationResult {
  bool ok = false;    // "Результат:" "OK" (green) or "error" (red)
  QString deviation;  // "Погрешность:" text of the last time pass; empty in count mode
  int entries = 0;    // entries written to the list by the run
  bool cancelled = false;  // stopped by the cancel flag: no entry written, no message shown
};

class MessageReporter;

// The deviation text of the log and the "Погрешность:" label: "-" for a negative value, then
// "%.2d:%.2d" of the whole minutes and whole seconds of its size (-0.5 -> "-00:30").
QString DeviationText(double minutes);

class PlaylistGenerator {
 public:
  static constexpr int kCatalogueCapacity = 15001;
  static constexpr int kCatalogueWarnCount = 15000;  // the size label is red above this
  static constexpr int kListCapacity = 1001;         // rotation, jingle and time-signal lists
  static constexpr int kAdPlaylistCapacity = 21;     // entries of one advertisement playlist
  static constexpr int kAdTableCapacity = 1001;
  static constexpr int kAdNumberLimit = 127;         // advertisement numbers a day-table cell can hold
  static constexpr int kCommentWordCapacity = 500;
  static constexpr int kOutputCapacity = 15001;
  static constexpr int kPassLimit = 15000;           // entries, tracks or positions of a time pass
  static constexpr qsizetype kArtistLogCap = 64 << 20;  // bytes kept in the artist log

  // `random` is seeded at the start of every pass; it must outlive the generator.
  explicit PlaylistGenerator(GeneratorRandom& random);

  void SetStrings(const GeneratorStrings& strings) { strings_ = strings; }
  const GeneratorStrings& Strings() const { return strings_; }
  void SetTagReader(ListTagReader reader) { tagReader_ = std::move(reader); }
  // Message boxes of a run go to `reporter` (not owned; nullptr: ReportMessage).
  void SetReporter(MessageReporter* reporter) { reporter_ = reporter; }
  // A run stops soon after `*cancel` becomes true; `*progress` receives the run's per-mille
  // (0..1000). Not owned; nullptr for none. Set before the run, read and written by it.
  void SetRunControl(const std::atomic<bool>* cancel, std::atomic<int>* progress) {
    cancel_ = cancel;
    progress_ = progress;
  }

  // Reads the ".dfs" file into the catalogue table and remembers the path: every pass reloads
  // the catalogue from it when it ends. A missing file gives an empty catalogue; a read error is
  // reported ("Error" with the system's reason) and also leaves it empty (false).
  bool LoadCatalogue(const QString& path);
  int CatalogueCount() const { return static_cast<int>(catalogue_.size()); }
  // True when the size label is drawn in red.
  bool CatalogueOverLimit() const { return CatalogueCount() > kCatalogueWarnCount; }

  // Names the generation log ("Log/Playlist Generator Log.txt") and creates the artist log
  // beside it, empty. False with the reason in `error` when the artist log cannot be created
  // (the window then shows s3 + its path, the one report of it); generations then run without
  // the artist log, trying it again at each pass. An empty path writes neither log.
  bool OpenLogs(const QString& logPath, QString* error = nullptr);
  // The generation log's path with its extension replaced by " (artist).log".
  static QString ArtistLogPath(const QString& logPath);
  static QString DefaultLogPath(const QString& programFolder);   // "Log/Playlist Generator Log.txt"
  static QString DefaultOutputPath(const QString& programFolder);  // "Temp/Stack.m3u"

  // The "Генерировать" button: empties the artist list, deletes the output and log files, then
  // runs GeneratePlaylist.
  GenerationResult Generate(const QString& outputPath, const GeneratorTemplate& value,
                            const GeneratorOptions& options);
  // Count mode, or one or two time passes (two when start hour x 60 + minutes passes 1440: the
  // second from 0:00 appends to the same file, carrying the artist list and the largest
  // deviation of the first). A failing pass shows s0 and ends the run.
  GenerationResult GeneratePlaylist(const QString& outputPath, const GeneratorTemplate& value,
                                    const GeneratorOptions& options);
  GenerationResult GenerateByCount(const QString& outputPath, const GeneratorTemplate& value,
                                   const GeneratorOptions& options);
  // One time pass from `startHour` for `minutes`; `pass` is 0 or 1 within a run (the seed).
  GenerationResult GenerateByTime(const QString& outputPath, const GeneratorTemplate& value,
                                  const GeneratorOptions& options, int startHour, double minutes,
                                  int pass = 0);

  // Reads an M3U list into `table` (at most `capacity` entries): durations from "#EXTINF:",
  // tag texts through the tag reader, relative paths resolved against the list's folder. A
  // missing file shows "Плейлист "path" не найден!" (caption "Error") and gives 0 entries.
  int LoadListRecords(const QString& path, std::vector<CatalogueRecord>& table, int capacity);

  // The artist test: logs the artist, rejects an artist already accepted in this run when
  // "no repeated artists" is on (case-insensitive, trimmed), otherwise accepts and remembers it.
  bool AcceptArtist(const QByteArray& artist);
  // Empties the artist list (once per run, not per pass).
  void ResetArtists();

  // Jingle and rotation picks of the current pass (lists loaded, pass started).
  int NextJingle();
  int NextRotation();

  // Copies the advertisement playlist into the output at `position`; the number of entries
  // inserted (fewer than the playlist holds when the output table is full).
  int InsertAdBlock(const QString& path, int position);

  // Narrows the draws to catalogue tracks whose Comment holds one of the comma-separated words
  // (exact case, substring); an empty text matches nothing.
  void FilterByComment(const QString& commentText);

 private:
  void BeginPass(const GeneratorTemplate& value, const GeneratorOptions& options, int pass);
  void LoadPassLists(bool clock);
  void PrepareRotationOrder();
  void FillJinglePool();
  void UseWholeCatalogue();
  bool ReloadCatalogue();
  int ArtistId(const QByteArray& artist);
  bool AcceptArtistId(int id, const QByteArray& artist);
  void LogArtistLine(const QByteArray& prefix, const QByteArray& artist);
  bool AcceptCandidate(int position);
  const CatalogueRecord& Candidate(int position) const { return catalogue_[static_cast<size_t>(pool_[static_cast<size_t>(position)])]; }
  bool Append(const CatalogueRecord& entry);
  bool AppendJingle(double& rest);
  bool AppendRotation(double& rest);
  bool FillStretch(double& rest);
  void BuildDayTable();
  QByteArray EntryLines() const;
  bool FinishFiles(const QString& outputPath, const QByteArray& outputHead, bool withLog);
  void Fail(const QString& text);
  void Report(const QString& caption, const QString& text);
  bool CancelRequested();
  void PublishProgress(double fraction);

  GeneratorRandom& random_;
  GeneratorStrings strings_;
  ListTagReader tagReader_;
  MessageReporter* reporter_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
  std::atomic<int>* progress_ = nullptr;
  bool cancelled_ = false;      // the run was stopped by the cancel flag
  double runMinutes_ = 0;       // time mode: the run's minutes, and those of the passes before this one
  double minutesBefore_ = 0;

  QString cataloguePath_;
  std::vector<CatalogueRecord> catalogue_;   // the file's records in file order
  std::vector<int> catalogueArtist_;         // per record: its artist's id, -1 until first tested
  std::vector<int> pool_;                    // catalogue records the draws choose from
  std::vector<uint8_t> used_;                // per pool position: in the output of this pass

  std::vector<CatalogueRecord> rotation_, jingles_, signals_, adBlock_;
  std::vector<TAd> ads_;
  std::vector<CatalogueRecord> output_;
  uint64_t outputMs_ = 0;                    // sum of the output's durations

  std::array<int, 1001> jinglePool_{};
  int jingleCursor_ = 0;
  std::vector<int> rotationOrder_;
  int rotationCursor_ = -1;
  int rotationIndex_ = -1;                   // "as listed" rotation order

  std::array<uint8_t, 1441> day_{};          // bit 7: time signal; bits 0-6: advertisement number

  // The artist list: ids of case-folded trimmed artists (kept across loads) and whether each was
  // accepted in this run.
  QHash<QString, int> artistIds_;
  std::vector<uint8_t> artistAccepted_;

  QString logPath_, artistLogPath_;
  QString artistLogError_;  // why the artist log could not be written (empty: fine)
  QByteArray artistLog_;  // the artist log's whole content, written at the end of every pass
  QByteArray passLog_;    // this time pass's lines of the generation log

  // The current pass.
  GeneratorTemplate template_;
  GeneratorOptions options_;
  bool jinglesOn_ = false, rotationOn_ = false;
  int m_ = 0, p_ = 0, lastJingleAt_ = 0, lastRotationAt_ = 0;
  bool failed_ = false;        // not enough tracks, or a table full
  bool ioFailed_ = false;      // a read or write error, already reported
  double carriedDeviation_ = 0;
};
