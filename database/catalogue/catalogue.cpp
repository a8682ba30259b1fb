#include "database/catalogue/catalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <exception>
#include <thread>
#include <unordered_set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/platform/shell.h"
#include "common/tags/file_info.h"
#include "common/util/codepage.h"
#include "common/util/m3u.h"
#include "common/util/utilities.h"
#include "database/catalogue/catalogue_file.h"
#include "database/catalogue/collation_ranks.h"
#include "database/catalogue/parallel_for.h"

// One catalogue record, where its prepared search texts are in the catalogue's search index
// (-1: not there, or the record changed since), and its collation rank in each text column
// (valid for the columns the catalogue marks ranked).
struct Catalogue::Entry {
  Entry() = default;  // a loaded block's: the record is read into it
  explicit Entry(const CatalogueRecord& r) : record(r) {}
  CatalogueRecord record;
  qsizetype slot = -1;
  std::array<uint32_t, 8> ranks;
  bool inBlock = false;
};

void Catalogue::EntryDelete::operator()(Entry* entry) const {
  if (entry && !entry->inBlock) delete entry;
}

// Lets the window handle its events at most every 50 ms of the catalogue's clock.
class Catalogue::Pacer {
 public:
  static constexpr int64_t kIntervalMs = 50;
  explicit Pacer(const Catalogue& catalogue) : catalogue_(catalogue), last_(catalogue.Now()) {}
  bool Due() {
    const int64_t now = catalogue_.Now();
    if (now - last_ < kIntervalMs) return false;
    last_ = now;
    return true;
  }

 private:
  const Catalogue& catalogue_;
  int64_t last_;
};

struct Catalogue::BusyScope {
  explicit BusyScope(Catalogue& c) : catalogue(c) { catalogue.busy_ = true; }
  ~BusyScope() { catalogue.busy_ = false; }
  Catalogue& catalogue;
};

namespace {

// Leading and trailing bytes up to the space removed, as the playlist and labels trim texts.
QByteArray TrimBytes(const QByteArray& bytes) {
  qsizetype begin = 0;
  qsizetype end = bytes.size();
  while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ') --end;
  return bytes.mid(begin, end - begin);
}

QString FileOf(const CatalogueRecord& record) { return codepage::ToUnicode(record.file.Bytes()); }

// Seconds of a duration rounded to the nearest, ties to even (2 500 ms: 2, 3 500 ms: 4).
int RoundedSeconds(uint32_t ms) {
  uint32_t seconds = ms / 1000;
  const uint32_t rest = ms % 1000;
  if (rest > 500 || (rest == 500 && (seconds & 1))) ++seconds;
  return static_cast<int>(seconds);
}

bool AllDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

void AppendLine(QByteArray& out, const QString& line) {
  out += codepage::FromUnicode(line);
  out += "\r\n";
}

}  // namespace

QString FormatTotalHMS(uint64_t ms) {
  const uint64_t totalSeconds = ms / 1000;
  return QString::asprintf("%llu:%.2d:%.2d", static_cast<unsigned long long>(totalSeconds / 3600),
                           static_cast<int>(totalSeconds / 60 % 60), static_cast<int>(totalSeconds % 60));
}

QString SearchRequestText(const char* slot, qsizetype size) {
  if (size <= 0) return QString();
  int length = static_cast<unsigned char>(slot[0]);
  length = static_cast<int>(std::min<qsizetype>({qsizetype(length), qsizetype(30), size - 1}));
  QByteArray bytes(slot + 1, length);
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);
  return codepage::ToUnicode(bytes);
}

Catalogue::Catalogue() {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  clock_ = [timer] { return static_cast<int64_t>(timer->elapsed()); };
}

Catalogue::~Catalogue() { FinishIndex(); }

void Catalogue::SetProgress(CatalogueProgress* progress) { progress_ = progress; }
void Catalogue::SetTrackInfo(TrackInfoSource* source) { source_ = source; }
void Catalogue::SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

TrackInfoSource& Catalogue::Source() const { return source_ ? *source_ : SystemTrackInfo(); }

QString Catalogue::ErrorLogPath() const {
  return errorLogPath_.isEmpty() ? ProgramFolder() + QStringLiteral("Log/Error_Base.log") : errorLogPath_;
}

const CatalogueRecord& Catalogue::Record(qsizetype position) const {
  return list2_[static_cast<size_t>(position)]->record;
}

const CatalogueRecord& Catalogue::Row(qsizetype row) const { return list_[static_cast<size_t>(row)]->record; }

CatalogueRecord& Catalogue::EditRow(qsizetype row) {
  FinishIndex();
  RanksChanged();
  Entry* entry = list_[static_cast<size_t>(row)];
  entry->slot = -1;
  indexStale_ = true;
  totalStale_ = true;
  return entry->record;
}

qsizetype Catalogue::PositionOfRow(qsizetype row) const {
  if (row < 0 || row >= RowCount()) return -1;
  if (!FilterActive()) return row;
  const Entry* entry = list_[static_cast<size_t>(row)];
  if (row < static_cast<qsizetype>(indexes_.size())) {
    const qsizetype position = indexes_[static_cast<size_t>(row)];
    if (position >= 0 && position < Count() && list2_[static_cast<size_t>(position)].get() == entry) return position;
  }
  for (size_t i = 0; i < list2_.size(); ++i)
    if (list2_[i].get() == entry) return static_cast<qsizetype>(i);
  return -1;
}

QString Catalogue::FileCountText() const { return QString::number(Count()); }

// ---------------------------------------------------------------- file

bool Catalogue::Load(const QString& path) {
  if (busy_) return false;
  // Read the whole file first: a file that cannot be read leaves the open catalogue as it was.
  // The records are read on several threads straight into one block of entries (a million
  // entries made one by one and filled from a read buffer took most of the load).
  std::unique_ptr<std::byte[]> block;
  Entry* entries = nullptr;
  qsizetype count = 0;
  QString error;
  const CatalogueReadResult read = ReadCatalogueFileInPlace(
      path,
      [&](qsizetype expected) -> CatalogueRecordPlace {
        // Not value-initialised: the reading threads are the first to touch the memory.
        block.reset(new std::byte[static_cast<size_t>(std::max<qsizetype>(expected, 1)) * sizeof(Entry)]);
        entries = reinterpret_cast<Entry*>(block.get());
        return [entries](qsizetype i) {
          Entry* entry = new (entries + i) Entry;
          entry->inBlock = true;
          entry->slot = i;  // where the texts being prepared put it
          return &entry->record;
        };
      },
      &count, &error);
  if (read == CatalogueReadResult::Failed) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), path + QStringLiteral("\r\n") + error);
    return false;
  }
  modified_ = false;
  Clear();
  if (count > 0) {
    list2_.reserve(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) list2_.emplace_back(entries + i);
    blocks_.push_back(std::move(block));
  }
  ShowAll();
  SetBFName(path);
  Reset();
  CalcTotalTime();
  if (count > 0) {
    // The search texts are prepared while the window paints, at a lower priority (its helper
    // threads inherit it) so that on a machine with few cores the paint comes first. The records
    // of the block are only read by the worker, and nothing changes or frees them before
    // FinishIndex.
    pendingIndex_ = std::make_unique<SearchIndex>();
    indexWorker_ = std::thread([index = pendingIndex_.get(), entries, count, locale = locale_] {
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);  // Linux: this thread only
      index->AppendMany(
          count, [entries](qsizetype i) { return SearchIndex::Source{&entries[i].record, -1}; }, nullptr, locale);
    });
  }
  return true;
}

bool Catalogue::Save(const QString& path) {
  std::vector<const CatalogueRecord*> records;
  records.reserve(list2_.size());
  for (const auto& entry : list2_) records.push_back(&entry->record);
  QString error;
  // The flag and BFName change only when the file really was written, so a failed save still
  // asks at closing and the next save goes to the file the operator last saved.
  const bool ok = WriteCatalogueFile(path, records.data(), static_cast<qsizetype>(records.size()), &error);
  if (ok) {
    modified_ = false;
    bfName_ = path;
  } else {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), path + QStringLiteral("\r\n") + error);
  }
  baseLabel_ = bfName_;
  return ok;
}

void Catalogue::Clear() {
  if (busy_) return;
  FinishIndex();
  list_.clear();
  list2_.clear();
  blocks_.clear();
  selection_.clear();
  index_.Clear();
  indexStale_ = false;
  slotsInOrder_ = true;
  positionOfSlot_.clear();
  RanksChanged();
  CatalogueChanged();
}

void Catalogue::Add(const CatalogueRecord& record) {
  if (busy_) return;
  AppendEntry(EntryPointer(new Entry(record)));
}

void Catalogue::AppendEntry(EntryPointer entry) {
  FinishIndex();
  RanksChanged();
  // A catalogue already searched keeps its search texts up to date as records arrive.
  if (!indexStale_ && index_.Size() == Count()) {
    entry->slot = index_.Size();
    index_.Append(entry->record, locale_);
    if (!slotsInOrder_) positionOfSlot_.push_back(Count());
  }
  list_.push_back(entry.get());
  list2_.push_back(std::move(entry));
  totalStale_ = true;
}

void Catalogue::ShowAll() {
  list_.clear();
  list_.reserve(list2_.size());
  for (const auto& entry : list2_) list_.push_back(entry.get());
  selection_.clear();
}

// ---------------------------------------------------------------- scanning

void Catalogue::AddFolder(const QString& folder) {
  if (busy_) return;
  BusyScope busy(*this);
  const int64_t start = Now();
  lastFolder_ = folder;
  if (progress_) {
    progress_->ProgressOpened(texts_.addTracks);
    progress_->ProgressPhase(texts_.scanFolders, true);
  }
  cancel_ = false;
  modified_ = true;

  QString root = QDir::fromNativeSeparators(folder);
  while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
  QStringList scanList;
  VisitedFolders visited;
  Pacer pacer(*this);
  WalkFolder(root, scanList, pacer, visited);

  // A cancel during the walk only ends the walk: the files found so far are still read.
  if (progress_) {
    progress_->ProgressPhase(texts_.readTags, false);
    progress_->ProgressPercent(0);
  }
  cancel_ = false;
  const qsizetype n = scanList.size();
  int shown = 0;
  for (qsizetype i = 0; i < n; ++i) {
    AddFileEntry(scanList[i]);
    const int percent = static_cast<int>(i * 100 / n);
    if (progress_ && percent != shown) progress_->ProgressPercent(shown = percent);
    if (progress_ && pacer.Due()) progress_->ProcessEvents();
    if (cancel_) break;
  }
  baseLabel_ = QStringLiteral("---");
  if (progress_) progress_->ProgressClosed();

  if (options_.countTime) RunCountAllTime(options_.checkTimeOnce);
  CatalogueChanged();
  buildTimeText_ = QStringLiteral("Build time: ") + FormatHMS(static_cast<uint32_t>(Now() - start));
}

void Catalogue::WalkFolder(const QString& folder, QStringList& scanList, Pacer& pacer,
                           VisitedFolders& visited) {
  // A folder reached twice (through a symbolic link to itself or a parent) is walked once, so a
  // link loop cannot keep the scan going forever.
  // A set of device and inode: one look-up per folder (a list of canonical paths made a scan of
  // 40 000 folders quadratic).
  struct stat status {};
  if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
  if (!visited.emplace(static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)).second) return;

  if (progress_) {
    progress_->ProgressFolder(folder, scanList.size());
    if (pacer.Due()) progress_->ProcessEvents();
  }
  const QString prefix = folder == QStringLiteral("/") ? QString() : folder;
  // Only folders and regular files (after following links) count: a FIFO, a device, a socket
  // or a dangling link named like an audio file is no track, and opening one could block.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  while (!cancel_ && it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString path = prefix + u'/' + info.fileName();
    if (info.isDir()) {
      WalkFolder(path, scanList, pacer, visited);
    } else if (info.isFile() && IsSupportedExtension(FileExtension(info.fileName()))) {
      const uint32_t size = static_cast<uint32_t>(static_cast<quint64>(info.size()));
      scanList.push_back(QString::number(size) + u'*' + path);
    }
  }
}

bool Catalogue::AddFile(const QString& entry) {
  if (busy_) return false;
  BusyScope busy(*this);
  return AddFileEntry(entry);
}

bool Catalogue::AddFileEntry(const QString& entry) {
  QString path = entry;
  uint32_t size = 0;
  // Only digits before the "*" make a size part: on Linux a file name may itself hold a "*".
  const qsizetype star = entry.indexOf(u'*');
  if (star > 0 && AllDigits(QStringView(entry).left(star))) {
    size = static_cast<uint32_t>(entry.left(star).toULongLong());
    path = entry.mid(star + 1);
  }

  TagRecord tag = EmptyTagRecord();
  bool found = false;
  QString ioError;
  try {
    found = Source().ReadTag(path, tag, &ioError);
  } catch (const std::exception& e) {
    NoteException(e);
    ioError = QString::fromLocal8Bit(e.what());
    if (ioError.isEmpty()) ioError = QStringLiteral("error");
  }
  if (!ioError.isEmpty()) {
    // A tag that could not be read counts as found with empty texts: the file is still added.
    found = true;
    tag = EmptyTagRecord();
    if (!options_.noError) ReportMessage(MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Error! File: ") + path);
  }
  if (!found && options_.noEmpty && !options_.parseFN) return false;

  try {
    CatalogueRecord record;
    record.Clear();
    if (found) {
      record.title.SetRaw(tag.title, 30);
      record.artist.SetRaw(tag.artist, 30);
      record.album.SetRaw(tag.album, 30);
      record.year.SetRaw(tag.year, 4);
      record.comment.SetRaw(tag.comment, 30);
      record.genre.Set(QByteArray(tag.genre, std::min<int>(tag.genreLength, 30)));
    } else if (options_.parseFN) {
      QByteArray artist, title;
      Source().ParseName(path, artist, title);
      record.title.Set(title);
      record.artist.Set(artist);
    }
    // A path that the record cannot hold (longer than 255 bytes, or with characters the code
    // page lacks) would point at no file: such a file is left out and logged.
    const QByteArray fileBytes = codepage::FromUnicode(path);
    if (fileBytes.size() > ShortText<255>::kCapacity || codepage::ToUnicode(fileBytes) != path)
      throw std::runtime_error(("path cannot be stored in the catalogue: " + path.toUtf8()).toStdString());
    record.file.Set(fileBytes);
    record.duration = 0;
    record.size = size;
    AppendEntry(EntryPointer(new Entry(record)));
  } catch (const std::exception& e) {
    NoteException(e);
    LogError(QStringLiteral("AddFile"), QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void Catalogue::AddFiles(const QStringList& paths) {
  if (busy_) return;
  {
    BusyScope busy(*this);
    bool added = false;
    for (const QString& path : paths) added = AddFileEntry(path) || added;
    // Unlike the original window, single files set the modified flag: otherwise they would be
    // lost without a question when the window closes.
    if (added) modified_ = true;
    RunCountAllTime(true);  // only records with Duration 0 are measured
  }
  CatalogueChanged();
}

void Catalogue::AddDropped(const QStringList& paths) {
  if (busy_) return;
  for (const QString& path : paths) {
    if (path.size() > 255) continue;
    const QFileInfo info(path);
    if (info.isDir()) {
      AddFolder(path);
    } else if (IsSupportedExtension(FileExtension(path)) || info.fileName() == QStringLiteral("line.in")) {
      BusyScope busy(*this);
      if (AddFileEntry(path)) modified_ = true;
    }
  }
}

void Catalogue::CountAllTime() {
  if (busy_) return;
  BusyScope busy(*this);
  RunCountAllTime(options_.checkTimeOnce);
}

void Catalogue::RunCountAllTime(bool checkTimeOnce) {
  if (list_.empty()) return;
  FinishIndex();
  if (progress_) {
    progress_->ProgressOpened(texts_.addTracks);
    progress_->ProgressPhase(texts_.countTime, false);
    progress_->ProgressPercent(0);
  }
  cancel_ = false;
  Pacer pacer(*this);
  const size_t n = list_.size();
  int shown = 0;
  try {
    for (size_t i = 0; i < n; ++i) {
      Entry* entry = list_[i];
      if (checkTimeOnce && entry->record.duration != 0) continue;
      entry->record.duration = Source().LengthMs(FileOf(entry->record));
      entry->slot = -1;
      indexStale_ = true;
      totalStale_ = true;
      const int percent = static_cast<int>(i * 100 / n);
      if (progress_ && percent != shown) progress_->ProgressPercent(shown = percent);
      if (progress_ && pacer.Due()) progress_->ProcessEvents();
      if (cancel_) break;
    }
  } catch (const std::exception& e) {
    NoteException(e);
    LogError(QStringLiteral("CountAllTime (for i:=0 to C-1 do)"), QString::fromUtf8(e.what()));
  }
  CatalogueChanged();
  if (progress_) progress_->ProgressClosed();
  cancel_ = false;
}

void Catalogue::CalcTotalTime(bool selectionOnly) {
  if (!selectionOnly) {
    totalStale_ = false;
    // In slices on several threads: a pass over a million entries is mostly waiting for memory.
    constexpr size_t kSlice = 65536;
    const size_t slices = (list2_.size() + kSlice - 1) / kSlice;
    std::vector<uint64_t> sums(slices, 0);
    std::vector<char> unknowns(slices, 0);
    ParallelFor(static_cast<qsizetype>(slices), [&](qsizetype s) {
      const size_t begin = static_cast<size_t>(s) * kSlice;
      const size_t end = std::min(list2_.size(), begin + kSlice);
      uint64_t sum = 0;
      bool unknown = false;
      for (size_t i = begin; i < end; ++i) {
        const uint32_t duration = list2_[i]->record.duration;
        sum += duration;
        unknown = unknown || duration == 0;
      }
      sums[static_cast<size_t>(s)] = sum;
      unknowns[static_cast<size_t>(s)] = unknown;
    });
    uint64_t sum = 0;
    bool unknown = false;
    for (size_t s = 0; s < slices; ++s) {
      sum += sums[s];
      unknown = unknown || unknowns[s];
    }
    totalTimeText_ = FormatTotalHMS(sum) + (unknown ? QStringLiteral("+") : QString());
  }
  uint64_t sum = 0;
  bool unknown = false;
  for (qsizetype row : selection_) {
    const uint32_t duration = Row(row).duration;
    sum += duration;
    unknown = unknown || duration == 0;
  }
  selectionTimeText_ = FormatTotalHMS(sum) + (unknown ? QStringLiteral("+") : QString());
}

void Catalogue::SetSelection(std::vector<qsizetype> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](qsizetype r) { return r < 0 || r >= RowCount(); }),
             rows.end());
  selection_ = std::move(rows);
  CalcTotalTime(true);
}

// ---------------------------------------------------------------- search and sort

void Catalogue::SetSearchText(int number, const QString& text) {
  if (number >= 1 && number <= kSearchFields) searchTexts_[static_cast<size_t>(number - 1)] = text;
}

QString Catalogue::SearchText(int number) const {
  return number >= 1 && number <= kSearchFields ? searchTexts_[static_cast<size_t>(number - 1)] : QString();
}

void Catalogue::SetLocale(const QLocale& locale) {
  FinishIndex();
  RanksChanged();
  locale_ = locale;
  // With the index empty no slot refers to it; the preparation renumbers them all.
  index_.Clear();
  EnsureIndex();
}

bool Catalogue::SearchTextsReady() {
  FinishIndex();
  return !indexStale_ && index_.Size() == Count();
}

void Catalogue::FinishIndex() {
  if (!indexWorker_.joinable()) return;
  indexWorker_.join();
  index_ = std::move(*pendingIndex_);
  pendingIndex_.reset();
}

void Catalogue::MapSlots() {
  positionOfSlot_.assign(static_cast<size_t>(Count()), -1);
  slotsInOrder_ = true;
  for (size_t i = 0; i < list2_.size(); ++i) {
    const qsizetype slot = list2_[i]->slot;
    if (slot >= 0 && slot < Count()) positionOfSlot_[static_cast<size_t>(slot)] = static_cast<qsizetype>(i);
    slotsInOrder_ = slotsInOrder_ && slot == static_cast<qsizetype>(i);
  }
  if (slotsInOrder_) positionOfSlot_.clear();
}

void Catalogue::EnsureIndex() {
  FinishIndex();
  if (!indexStale_ && index_.Size() == Count()) return;
  // Records still in the index keep their prepared texts; new and changed ones are prepared.
  // The workers read and renumber the entries' slots themselves: a pass of its own over a large
  // catalogue's entries would cost as much as the preparation.
  const qsizetype previousSize = index_.Size();
  SearchIndex fresh;
  fresh.AppendMany(
      Count(),
      [this, previousSize](qsizetype i) {
        Entry& entry = *list2_[static_cast<size_t>(i)];
        const qsizetype previous = entry.slot >= 0 && entry.slot < previousSize ? entry.slot : -1;
        entry.slot = i;
        return SearchIndex::Source{&entry.record, previous};
      },
      &index_, locale_);
  index_ = std::move(fresh);
  indexStale_ = false;
  slotsInOrder_ = true;
  positionOfSlot_.clear();
}

void Catalogue::CatalogueChanged() {
  CalcTotalTime();
  // The search texts are prepared now, so that the first keystroke of a search is as fast as
  // any other.
  EnsureIndex();
}

void Catalogue::Search() {
  if (busy_) return;
  BusyScope busy(*this);
  if (progress_) progress_->GaugeShown(true);
  const int64_t start = Now();
  list_.clear();
  indexes_.clear();
  selection_.clear();

  std::array<std::string, kSearchFields> patterns;
  std::vector<int> active;
  for (int f = 0; f < kSearchFields; ++f) {
    if (searchTexts_[static_cast<size_t>(f)].isEmpty()) continue;
    active.push_back(f);
    patterns[static_cast<size_t>(f)] = SearchIndex::Pattern(searchTexts_[static_cast<size_t>(f)], locale_);
  }

  const qsizetype n = Count();
  Pacer pacer(*this);
  if (active.empty()) {
    ShowAll();
    indexes_.resize(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) indexes_[static_cast<size_t>(i)] = i;
  } else {
    EnsureIndex();
    // A few chunks at a time (on several threads), the window's events in between.
    const qsizetype chunks = index_.ChunkCount();
    constexpr qsizetype batch = 8;
    for (qsizetype c = 0; c < chunks; c += batch) {
      if (progress_ && c > 0 && pacer.Due()) {
        if (n - 1 > 1) progress_->GaugePercent(static_cast<int>(index_.ChunkStart(c) * 100 / (n - 1)));
        progress_->ProcessEvents();
      }
      index_.Find(c, c + batch, active, patterns, indexes_);
    }
    if (!slotsInOrder_) {
      // The hits are slots of texts left in the order before the last sort: their List2
      // positions, ascending (a bit per record: a search may find every one).
      std::vector<uint64_t> found(static_cast<size_t>(n + 63) / 64, 0);
      for (qsizetype slot : indexes_) {
        const qsizetype position = positionOfSlot_[static_cast<size_t>(slot)];
        if (position >= 0) found[static_cast<size_t>(position) / 64] |= uint64_t(1) << (position % 64);
      }
      indexes_.clear();
      for (size_t word = 0; word < found.size(); ++word)
        for (uint64_t bits = found[word]; bits != 0; bits &= bits - 1)
          indexes_.push_back(static_cast<qsizetype>(word * 64) + std::countr_zero(bits));
    }
    list_.reserve(indexes_.size());
    for (qsizetype i : indexes_) list_.push_back(list2_[static_cast<size_t>(i)].get());
  }

  if (progress_) progress_->GaugePercent(100);
  foundText_ = QString::number(list_.size());
  // A search changes the shown rows only: the selection (empty now) is summed over the hits; the
  // catalogue's total is summed again only when records came or changed since it last was.
  CalcTotalTime(!totalStale_);
  if (progress_) progress_->GaugeShown(false);
  searchTimeText_ = QString::asprintf("%.2f", static_cast<double>(Now() - start) / 1000.0);
}

void Catalogue::Reset() {
  if (busy_) return;
  foundText_ = QStringLiteral("0");
  searchTimeText_ = QStringLiteral("0.00");
  ShowAll();
  for (QString& text : searchTexts_) text.clear();
}

void Catalogue::RankColumn(int column) {
  if (rankedCodePage_ != codepage::Name()) {
    RanksChanged();
    rankedCodePage_ = codepage::Name();
  }
  if (ranked_[static_cast<size_t>(column)]) return;
  const std::vector<uint32_t> ranks = CollationRanks(
      Count(),
      [this, column](qsizetype i) -> std::string_view {
        const CatalogueRecord& r = list2_[static_cast<size_t>(i)]->record;
        switch (column) {
          case ColArtist: return r.artist.View();
          case ColTitle: return r.title.View();
          case ColAlbum: return r.album.View();
          case ColGenre: return r.genre.View();
          case ColComment: return r.comment.View();
          case ColYear: return r.year.View();
          default: return r.file.View();
        }
      },
      locale_);
  for (size_t i = 0; i < list2_.size(); ++i) list2_[i]->ranks[static_cast<size_t>(column)] = ranks[i];
  ranked_[static_cast<size_t>(column)] = true;
}

void Catalogue::Sort(int column) {
  if (busy_) return;
  Reset();
  sortDirection_ = -sortDirection_;
  if (column < ColArtist || column > ColFile) return;
  BusyScope busy(*this);
  const int direction = sortDirection_;
  if (column == ColTime) {
    // Sorted as (duration, entry) pairs: comparing through the entries was mostly cache misses.
    std::vector<std::pair<uint32_t, Entry*>> timed;
    timed.reserve(list_.size());
    for (Entry* entry : list_) timed.emplace_back(entry->record.duration, entry);
    if (direction > 0)
      std::sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
      std::sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < timed.size(); ++i) list_[i] = timed[i].second;
  } else {
    // The collation ranks of the column, made once until a text changes: the sort itself is a
    // counting sort by rank, ascending or descending.
    RankColumn(column);
    const size_t c = static_cast<size_t>(column);
    // Ranks of deleted records leave gaps: the ranks run up to the largest, not to the count.
    uint32_t top = 0;
    for (const Entry* entry : list_) top = std::max(top, entry->ranks[c]);
    std::vector<uint32_t> starts(size_t(top) + 2, 0);
    for (const Entry* entry : list_) ++starts[entry->ranks[c] + 1];
    if (direction < 0) std::reverse(starts.begin() + 1, starts.end());
    for (size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    std::vector<Entry*> sorted(list_.size());
    for (Entry* entry : list_) {
      const size_t r = direction > 0 ? entry->ranks[c] : top - entry->ranks[c];
      sorted[starts[r]++] = entry;
    }
    list_ = std::move(sorted);
  }
  // List2 takes the sorted order: it is the order the next save writes. The search texts stay
  // where they are; the slots are mapped to the new positions.
  for (auto& entry : list2_) (void)entry.release();
  for (size_t i = 0; i < list_.size(); ++i) list2_[i].reset(list_[i]);
  MapSlots();
}

qsizetype Catalogue::PlayerSearch(int field, const QString& text, CatalogueRecord* results, qsizetype capacity) {
  if (field < 0 || field >= kSearchFields || busy_) return -1;
  Reset();
  searchTexts_[static_cast<size_t>(field)] = text;
  Search();
  // More hits than the block holds: the first `capacity` are sent and the count says so many.
  const qsizetype count = std::min(RowCount(), std::max<qsizetype>(capacity, 0));
  for (qsizetype i = 0; i < count; ++i) {
    results[i] = Row(i);
    results[i].ZeroUnusedBytes();
  }
  return count;
}

// ---------------------------------------------------------------- window operations

qsizetype Catalogue::CheckBase() {
  if (busy_) return -1;
  if (!Reporter().AskYesNo(QStringLiteral("Check Base"), texts_.askCheckBase, false)) return -1;
  if (list2_.empty()) return -1;
  qsizetype removed = 0;
  {
    BusyScope busy(*this);
    if (progress_) progress_->GaugeShown(true);
    const size_t n = list2_.size();
    std::vector<bool> gone(n, false);
    Pacer pacer(*this);
    for (size_t i = 0; i < n; ++i) {
      const CatalogueRecord& record = list2_[i]->record;
      // Only a file counts: a path that now names a folder has lost its audio file too.
      if (record.IsMarkedForRemoval() || !QFileInfo(FileOf(record)).isFile()) {
        gone[i] = true;
        ++removed;
        if (progress_) progress_->GaugePercent(static_cast<int>(i * 100 / n));
      }
      if (progress_ && pacer.Due()) progress_->ProcessEvents();
    }
    removed -= KeepUnmountedFolders(gone);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
      if (!gone[i]) list2_[kept++] = std::move(list2_[i]);
    list2_.resize(kept);  // frees the dropped records
    indexStale_ = true;
    ShowAll();
    modified_ = true;
  }
  ReportMessage(MessageKind::Information, QStringLiteral("Base"), QString::number(removed) + texts_.recordsRemoved);
  CatalogueChanged();
  if (progress_) progress_->GaugeShown(false);
  return removed;
}

qsizetype Catalogue::KeepUnmountedFolders(std::vector<bool>& gone) {
  // A missing file whose folder is missing too belongs to the top-most missing folder above it
  // (a disk or share that is not mounted shows as a missing mount folder). Each such folder is
  // asked about once; "No" keeps its records.
  QHash<QString, bool> exists;
  const auto folderExists = [&](const QString& folder) {
    auto it = exists.find(folder);
    if (it == exists.end()) it = exists.insert(folder, QFileInfo(folder).isDir());
    return *it;
  };
  QHash<QString, std::vector<size_t>> byRoot;
  QStringList roots;
  for (size_t i = 0; i < gone.size(); ++i) {
    if (!gone[i] || list2_[i]->record.IsMarkedForRemoval()) continue;
    QString folder = QFileInfo(FileOf(list2_[i]->record)).absolutePath();
    if (folderExists(folder)) continue;
    for (QString parent = QFileInfo(folder).absolutePath(); parent != folder && !folderExists(parent);
         parent = QFileInfo(folder).absolutePath())
      folder = parent;
    if (!byRoot.contains(folder)) roots << folder;
    byRoot[folder].push_back(i);
  }
  qsizetype kept = 0;
  for (const QString& root : roots) {
    const std::vector<size_t>& records = byRoot[root];
    const QString question = QStringLiteral("Папка \"%1\" не найдена (возможно, диск не подключен). Удалить из базы %2 записей о файлах в ней?")
                                 .arg(root)
                                 .arg(records.size());
    if (Reporter().AskYesNo(QStringLiteral("Check Base"), question, false)) continue;
    for (size_t i : records) gone[i] = false;
    kept += static_cast<qsizetype>(records.size());
  }
  return kept;
}

bool Catalogue::DeleteSelected(bool deleteFiles) {
  if (busy_ || selection_.empty()) return false;
  if (deleteFiles && !Reporter().AskYesNo(QString(), texts_.askDeleteFile, false)) return false;
  const bool filter = FilterActive();
  {
    BusyScope busy(*this);
    // Rows are matched to List2 by their record, which also finds rows appended while a filter
    // was shown (they have no Indexes entry).
    std::unordered_set<const Entry*> doomed;
    QStringList notTrashed;
    for (qsizetype row : selection_) {
      const Entry* entry = list_[static_cast<size_t>(row)];
      // A file that cannot go to the trash keeps its record: the catalogue still names it. A
      // file that is gone already has nothing to move.
      const QString file = FileOf(entry->record);
      if (deleteFiles && QFileInfo::exists(file) && !DeleteToRecycleBin(file)) {
        notTrashed << file;
        continue;
      }
      doomed.insert(entry);
    }
    if (!notTrashed.isEmpty())
      ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                    QStringLiteral("Cannot move to the trash:\r\n") + notTrashed.join(QStringLiteral("\r\n")));
    if (doomed.empty()) return false;
    list_.erase(std::remove_if(list_.begin(), list_.end(), [&](const Entry* e) { return doomed.count(e) != 0; }),
                list_.end());
    indexStale_ = true;
    list2_.erase(std::remove_if(list2_.begin(), list2_.end(),
                                [&](const EntryPointer& e) { return doomed.count(e.get()) != 0; }),
                 list2_.end());
    selection_.clear();
    modified_ = true;
  }
  if (filter) Search();  // List and Indexes follow the shortened catalogue
  CatalogueChanged();
  return true;
}

bool Catalogue::WritePlaylist(const QString& path) const {
  std::vector<qsizetype> rows = selection_;
  if (rows.empty())
    for (qsizetype i = 0; i < RowCount(); ++i) rows.push_back(i);
  QList<M3uEntry> entries;
  entries.reserve(static_cast<qsizetype>(rows.size()));
  for (qsizetype row : rows) {
    const CatalogueRecord& r = Row(row);
    M3uEntry entry;
    entry.seconds = RoundedSeconds(r.duration);
    entry.text = codepage::ToUnicode(TrimBytes(r.artist.Bytes())) + QStringLiteral(" - ") +
                 codepage::ToUnicode(TrimBytes(r.title.Bytes()));
    entry.path = codepage::ToUnicode(TrimBytes(r.file.Bytes()));
    entry.hasExtinf = true;
    entries.push_back(entry);
  }
  return WriteM3u(path, entries);
}

// ---------------------------------------------------------------- error log

void Catalogue::LogError(const QString& function, const QString& error) {
  const QString logPath = ErrorLogPath();
  const QString rule(49, u'=');
  QByteArray lines;
  AppendLine(lines, rule);
  AppendLine(lines, QStringLiteral("Exception \"") + error + QStringLiteral("\" in function \"") + function + u'"');
  AppendLine(lines, rule);
  AppendLine(lines, QStringLiteral("List.Count = ") + QString::number(list_.size()));
  AppendLine(lines, QStringLiteral("List2.Count = ") + QString::number(list2_.size()));
  AppendLine(lines, QStringLiteral("Indexes.Count = ") + QString::number(indexes_.size()));
  AppendLine(lines, QStringLiteral("ListView1.Items.Count = ") + QString::number(list_.size()));
  AppendLine(lines, QStringLiteral("List.Capacity = ") + QString::number(list_.capacity()));
  AppendLine(lines, QStringLiteral("List2.Capacity = ") + QString::number(list2_.capacity()));
  AppendLine(lines, QStringLiteral("Button3.Enabled = 1"));
  AppendLine(lines, QStringLiteral("BFName = ") + bfName_);
  AppendLine(lines, QString());
  QDir().mkpath(QFileInfo(logPath).absolutePath());
  QFile file(logPath);
  if (file.open(QIODevice::Append)) file.write(lines);
  ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                QStringLiteral("Function: ") + function + QStringLiteral("\r\nExeption: ") + error +
                    QStringLiteral("\r\n\r\nSaved file ") + QDir::toNativeSeparators(logPath) +
                    QStringLiteral(" with error description."));
}
