#pragma once
// The database window's catalogue without the window: the records and the three lists over them
// (`List2` the whole catalogue in saved order, `List` the shown rows, `Indexes` the List2
// position of each shown row after a search), the open file `BFName` and the modified flag,
// loading and saving, folder scans and duration counting, the eight-field search, sorting,
// the base check, deleting rows and writing playlists. The window wires its controls to these
// calls and reads the counters back; progress and cancel go through CatalogueProgress.
//
// Threads: UI thread only (the bulk passes spread their work over worker threads of their own,
// and the search texts of a loaded file are prepared on one while the window paints; none of
// them changes a record). Long operations call CatalogueProgress::ProcessEvents now and then
// (at most every 50 ms of the catalogue's clock); a call made from inside that callback that
// would change the catalogue is ignored, so the operation in progress keeps consistent lists.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "database/catalogue/catalogue_options.h"
#include "database/catalogue/catalogue_record.h"
#include "database/catalogue/search_index.h"

struct TagRecord;

// What the catalogue tells the window while it works; every default does nothing.
class CatalogueProgress {
 public:
  virtual ~CatalogueProgress() = default;
  // The progress window of scans and time counting: opened with a title, then one phase after
  // another. `walk` is true for the folder walk (shows "Отмена", "Поиск: " and the folder label
  // without the bar), false for a phase with the progress bar and "Отмена".
  virtual void ProgressOpened(const QString& title) {}
  virtual void ProgressPhase(const QString& phase, bool walk) {}
  // During the walk: the folder being searched and the number of files collected so far (the
  // window shows that number in its file counter).
  virtual void ProgressFolder(const QString& folder, qsizetype collected) {}
  virtual void ProgressPercent(int percent) {}
  virtual void ProgressClosed() {}
  // The main window's gauge, used by search and the base check.
  virtual void GaugeShown(bool shown) {}
  virtual void GaugePercent(int percent) {}
  // The window handles its pending events here; the "Отмена" button calls RequestCancel().
  virtual void ProcessEvents() {}
};

// Reads tags and measures durations for the scan; replaced by tests.
class TrackInfoSource {
 public:
  virtual ~TrackInfoSource() = default;
  // GetFileInfo without description. True when a tag was found; an I/O error fills `ioError`.
  virtual bool ReadTag(const QString& path, TagRecord& record, QString* ioError) = 0;
  // The duration in whole milliseconds, 0 when the file cannot be decoded.
  virtual uint32_t LengthMs(const QString& path) = 0;
  // Artist and title from the file name (code-page bytes, at most 30 each).
  virtual void ParseName(const QString& path, QByteArray& artist, QByteArray& title) = 0;
};

// The real source: GetFileInfo, FileLengthMs and ParseFileName of the shared library.
TrackInfoSource& SystemTrackInfo();

class Catalogue {
 public:
  // List view columns (sort keys) and the search edits (numbers 1..8).
  enum Column { ColArtist = 0, ColTitle, ColAlbum, ColYear, ColGenre, ColComment, ColTime, ColFile, ColSize };
  enum SearchField { FieldTitle = 1, FieldArtist, FieldAlbum, FieldYear, FieldGenre, FieldComment, FieldTime, FieldFile };
  static constexpr int kSearchFields = 8;
  // Result slots of the player's search block after the request slot.
  static constexpr qsizetype kPlayerResultSlots = 15000;

  Catalogue();
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  void SetProgress(CatalogueProgress* progress);  // not owned; nullptr: no progress
  void SetTrackInfo(TrackInfoSource* source);     // not owned; nullptr: SystemTrackInfo()
  // Milliseconds of a monotonic clock; used for the progress pace, the search time and the scan
  // time. Tests give a fake one.
  void SetClock(std::function<int64_t()> clock);
  void SetOptions(const CatalogueOptions& options) { options_ = options; }
  const CatalogueOptions& Options() const { return options_; }
  CatalogueTexts& Texts() { return texts_; }
  // Where errors are appended (default: the station's "Log/Error_Base.log").
  void SetErrorLogPath(const QString& path) { errorLogPath_ = path; }
  QString ErrorLogPath() const;
  // The locale whose upper-casing and comparison search and sort use (default: the system's).
  void SetLocale(const QLocale& locale);

  // ---- the lists
  qsizetype Count() const { return static_cast<qsizetype>(list2_.size()); }  // List2
  qsizetype RowCount() const { return static_cast<qsizetype>(list_.size()); } // List
  const CatalogueRecord& Record(qsizetype position) const;  // List2 order
  const CatalogueRecord& Row(qsizetype row) const;          // List order
  // The row's record for changing it in place (tag editor); the same record List2 holds.
  CatalogueRecord& EditRow(qsizetype row);
  const std::vector<qsizetype>& Indexes() const { return indexes_; }
  bool FilterActive() const { return list_.size() != list2_.size(); }
  // The List2 position of a shown row: the row itself without a filter, its Indexes entry with
  // one; a row appended while a filter is shown has no entry and is found by its record.
  qsizetype PositionOfRow(qsizetype row) const;

  // ---- file, flag, labels
  const QString& BFName() const { return bfName_; }
  void SetBFName(const QString& path) { bfName_ = path; baseLabel_ = path; }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  QString BaseLabel() const { return baseLabel_; }       // next to "База:"
  QString FileCountText() const;                         // next to "Файлов:"
  QString FoundText() const { return foundText_; }       // next to "Найдено:"
  QString SearchTimeText() const { return searchTimeText_; }  // next to "Время поиска:"
  QString TotalTimeText() const { return totalTimeText_; }    // next to "Время:"
  QString SelectionTimeText() const { return selectionTimeText_; }  // next to "Выделено:"
  QString BuildTimeText() const { return buildTimeText_; }    // second status-bar panel
  bool Busy() const { return busy_; }
  // The upper-cased search texts are prepared for the whole catalogue, so that the first search
  // is as fast as any other: after a load on worker threads while the window paints (whatever
  // needs them waits for their end; this call too), after other changes at once. Only a record
  // changed in place (EditRow) waits for the next search.
  bool SearchTextsReady();
  // Holds the catalogue unchanged for a reader outside its operations (the statistics worker):
  // every change and every operation is refused until Release. False when it is busy already.
  bool Hold() {
    if (busy_) return false;
    busy_ = true;
    return true;
  }
  void Release() { busy_ = false; }

  // Replaces the catalogue by the records of `path`, makes it `BFName`, resets the search and
  // recomputes the totals. A missing file gives an empty catalogue without a message. A file
  // that cannot be read is reported and leaves the catalogue, `BFName` and the flag as they were.
  bool Load(const QString& path);
  // Writes the whole catalogue (List2, whatever the filter) to `path` atomically, makes it
  // `BFName` and clears the modified flag. On failure the error is reported, the old file is
  // left as it was and `BFName` and the flag keep their values.
  bool Save(const QString& path);
  // Frees every record, empties the lists, recomputes the totals.
  void Clear();
  // Appends a copy of `record` to List2 and List (no Indexes entry).
  void Add(const CatalogueRecord& record);

  // ---- scanning
  // Walks `folder`, reads the tags of the supported files found and adds them; counts their
  // durations when CountTime is set; sets the modified flag.
  void AddFolder(const QString& folder);
  // One scan-list entry ("size*path", or a bare path): builds the record and appends it. False
  // when the file was skipped (no tag under NoEmpty without ParseFN) or its record failed.
  bool AddFile(const QString& entry);
  // "Добавить файл": each path through AddFile, then its durations (records with Duration 0).
  void AddFiles(const QStringList& paths);
  // Dropped paths: folders run AddFolder; supported files and "line.in" run AddFile.
  void AddDropped(const QStringList& paths);
  // Measures the durations of the shown rows (only those with Duration 0 under CheckTimeOnce).
  void CountAllTime();
  // Recomputes the selection total, and unless `selectionOnly` also the catalogue total.
  void CalcTotalTime(bool selectionOnly = false);
  QString LastFolder() const { return lastFolder_; }
  // The cancel flag of the progress window's "Отмена".
  void RequestCancel() { cancel_ = true; }
  bool CancelRequested() const { return cancel_; }

  // ---- selection (rows of List, kept by the window's list view)
  void SetSelection(std::vector<qsizetype> rows);  // recomputes the selection total
  const std::vector<qsizetype>& Selection() const { return selection_; }

  // ---- search and sort
  void SetSearchText(int number, const QString& text);  // number 1..8
  QString SearchText(int number) const;
  void Search();
  void Reset();
  void Sort(int column);
  int SortDirection() const { return sortDirection_; }
  // The player's request: Reset, the text into search edit field + 1, Search, and the first
  // `capacity` rows copied into `results` in row order. Returns the number copied (at most
  // `capacity`), or -1 for a field outside 0..7 (the request is ignored).
  qsizetype PlayerSearch(int field, const QString& text, CatalogueRecord* results, qsizetype capacity);

  // ---- window operations
  // "Проверить базу": asks first; drops the records whose file is gone. The records of a folder
  // that is missing altogether (not mounted) are removed only when the operator says so for that
  // folder. Returns the number removed, or -1 when the operator said no or the catalogue is empty.
  qsizetype CheckBase();
  // Deletes the selected rows from the catalogue; with `deleteFiles` asks "Удалить файл?" first
  // and moves each file to the trash (a file that cannot be moved keeps its record and is
  // reported). False when nothing was deleted.
  bool DeleteSelected(bool deleteFiles);
  // Writes the selected rows (every row when none is selected) as an M3U playlist.
  bool WritePlaylist(const QString& path) const;
  // Shows the error message and appends the error to the error log (also for the window's own
  // operations, such as the tag editor).
  void LogError(const QString& function, const QString& error);

 private:
  struct Entry;
  // Frees an entry made on its own; those of a loaded block go with their block.
  struct EntryDelete {
    void operator()(Entry* entry) const;
  };
  using EntryPointer = std::unique_ptr<Entry, EntryDelete>;
  class Pacer;
  struct BusyScope;

  Entry* NewEntry(const CatalogueRecord& record);
  void AppendEntry(EntryPointer entry);
  void ShowAll();  // List = List2
  // Waits for the search texts being prepared after a load and takes them. Everything that
  // changes or frees records, or uses the search texts or the entries' slots, calls it first.
  void FinishIndex();
  void EnsureIndex();
  // List2 positions of the search texts' slots, after a sort that left the texts where they were.
  void MapSlots();
  // The column's collation ranks in every entry, made when missing.
  void RankColumn(int column);
  void RanksChanged() { ranked_.fill(false); }
  // After every change of the catalogue: the totals and the prepared search texts.
  void CatalogueChanged();
  // Folders walked so far, by device and inode.
  using VisitedFolders = std::set<std::pair<uint64_t, uint64_t>>;
  void WalkFolder(const QString& folder, QStringList& scanList, Pacer& pacer, VisitedFolders& visited);
  bool AddFileEntry(const QString& entry);
  // The base check's records of folders that are missing altogether: asks per folder; clears
  // their `gone` marks when the operator keeps them. Returns the number kept.
  qsizetype KeepUnmountedFolders(std::vector<bool>& gone);
  void RunCountAllTime(bool checkTimeOnce);
  TrackInfoSource& Source() const;
  int64_t Now() const { return clock_(); }

  // The entries of a loaded file, in one block each (the list below holds them, in any order);
  // declared first so that the list goes before the blocks.
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::vector<EntryPointer> list2_;
  std::vector<Entry*> list_;
  std::vector<qsizetype> indexes_;
  std::vector<qsizetype> selection_;
  std::array<QString, kSearchFields> searchTexts_;
  // The prepared search texts; `indexStale_` when a record changed, List2 was shortened or a
  // record has none since. Each entry's `slot` says where its texts are: List2 order, unless a
  // sort reordered List2 since (`slotsInOrder_` false; `positionOfSlot_` maps them then).
  SearchIndex index_;
  bool indexStale_ = false;
  bool slotsInOrder_ = true;
  std::vector<qsizetype> positionOfSlot_;
  // The texts of a freshly loaded file being prepared by `indexWorker_`.
  std::unique_ptr<SearchIndex> pendingIndex_;
  std::thread indexWorker_;
  // Columns whose collation ranks the entries hold (cleared when a text changes or a record
  // comes), and the code page they were made in.
  std::array<bool, 9> ranked_{};
  QByteArray rankedCodePage_;
  // Records were added or changed since the catalogue's total was last summed.
  bool totalStale_ = false;

  CatalogueOptions options_;
  CatalogueTexts texts_;
  CatalogueProgress* progress_ = nullptr;
  TrackInfoSource* source_ = nullptr;
  std::function<int64_t()> clock_;
  QLocale locale_;
  QString errorLogPath_;

  QString bfName_ = QStringLiteral("---");
  QString baseLabel_ = QStringLiteral("---");
  QString lastFolder_;
  QString foundText_ = QStringLiteral("0");
  QString searchTimeText_ = QStringLiteral("0.00");
  QString totalTimeText_ = QStringLiteral("0:00:00");
  QString selectionTimeText_ = QStringLiteral("0:00:00");
  QString buildTimeText_;
  bool modified_ = false;
  bool cancel_ = false;
  bool busy_ = false;
  int sortDirection_ = 1;
};

// "%d:%.2d:%.2d" of a total that may exceed the 32-bit milliseconds of one track.
QString FormatTotalHMS(uint64_t ms);
// The request text of the search block's slot 0: a length byte (at most 30 taken) and the
// characters in the station code page. `size` is the number of bytes readable at `slot`.
QString SearchRequestText(const char* slot, qsizetype size);
