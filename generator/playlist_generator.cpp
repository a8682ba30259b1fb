#include "generator/playlist_generator.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "common/platform/report.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "common/util/m3u.h"
#include "common/util/utilities.h"
#include "database/catalogue/catalogue_file.h"

namespace {

const QByteArray kLineEnd = "\r\n";

// Leading and trailing bytes with codes 0..32 removed.
QByteArray Trimmed(const QByteArray& bytes) {
  qsizetype begin = 0, end = bytes.size();
  while (begin < end && static_cast<uint8_t>(bytes[begin]) <= 32) ++begin;
  while (end > begin && static_cast<uint8_t>(bytes[end - 1]) <= 32) --end;
  return bytes.mid(begin, end - begin);
}

// The file name of a path that may use either separator (catalogues made on Windows hold "\").
template <typename Text>
Text NameOf(const Text& path) {
  const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.mid(cut + 1);
}

// The file name without folder and last extension, on code-page bytes.
QByteArray FileTitleBytes(const QByteArray& path) {
  const QByteArray name = NameOf(path);
  const qsizetype dot = name.lastIndexOf('.');
  return dot >= 0 ? name.left(dot) : name;
}

// A whole number as the schedule's file names carry it: optional leading spaces and sign, then
// digits up to the end; anything else (such as "7 ") is not a number and gives 0.
int NumberOrZero(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i].unicode() - '0');
  }
  return negative ? -value : value;
}

// Duration in whole seconds, halves rounded to even.
qint64 RoundedSeconds(uint32_t ms) {
  qint64 seconds = ms / 1000;
  const uint32_t rest = ms % 1000;
  if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
  return seconds;
}

// A line break inside a text or path would split the entry (its rest would be read as a path of
// its own): written as a space, as the suite's other M3U writers do.
QByteArray OneLine(QByteArray bytes) { return bytes.replace('\r', ' ').replace('\n', ' '); }

void AppendEntry(QByteArray& out, const CatalogueRecord& entry) {
  const QByteArray artist = Trimmed(entry.artist.Bytes());
  const QByteArray title = Trimmed(entry.title.Bytes());
  const QByteArray file = Trimmed(entry.file.Bytes());
  out += "#EXTINF:" + QByteArray::number(RoundedSeconds(entry.duration)) + ',';
  out += OneLine((artist + title).isEmpty() ? FileTitleBytes(file) : artist + " - " + title);
  out += kLineEnd + OneLine(file) + kLineEnd;
}

double Minutes(uint64_t ms) { return static_cast<double>(ms) / 60000.0; }

QString NotFoundText(const QString& path) { return "Плейлист \"" + path + "\" не найден!"; }

}  // namespace

QString DeviationText(double minutes) {
  // A deviation is a sum of millisecond durations less whole minutes, so it is taken to the
  // nearest millisecond before the truncation: 61 s computed as 61000 / 60000.0 lies a little
  // below 1 min 1 s in floating point and would otherwise read "01:00".
  const double size = std::min(std::fabs(minutes), 1e9);
  const qint64 ms = std::llround(size * 60000.0);
  return (minutes < 0 && ms > 0 ? "-" : "") + QString::asprintf("%.2lld:%.2lld", ms / 60000, ms % 60000 / 1000);
}

PlaylistGenerator::PlaylistGenerator(GeneratorRandom& random)
    : random_(random), tagReader_(DefaultListTagReader()) {
  catalogue_.reserve(kCatalogueCapacity);
  catalogueArtist_.reserve(kCatalogueCapacity);
  pool_.reserve(kCatalogueCapacity);
  used_.assign(kCatalogueCapacity, 0);
  rotation_.reserve(kListCapacity);
  jingles_.reserve(kListCapacity);
  signals_.reserve(kListCapacity);
  adBlock_.reserve(kAdPlaylistCapacity);
  ads_.reserve(kAdTableCapacity);
  output_.reserve(kOutputCapacity);
  rotationOrder_.reserve(kListCapacity);
}

// ---- catalogue ----

bool PlaylistGenerator::LoadCatalogue(const QString& path) {
  cataloguePath_ = path;
  return ReloadCatalogue();
}

bool PlaylistGenerator::ReloadCatalogue() {
  QString error;
  // A file of more than 15001 records: the first 15001 are used (and the size label is red).
  const CatalogueReadResult result = ReadCatalogueFile(cataloguePath_, catalogue_, kCatalogueCapacity, &error);
  catalogueArtist_.assign(catalogue_.size(), -1);
  UseWholeCatalogue();
  if (result == CatalogueReadResult::Failed) {
    Report("Error", error);
    return false;
  }
  return true;
}

void PlaylistGenerator::UseWholeCatalogue() {
  pool_.resize(catalogue_.size());
  for (size_t i = 0; i < pool_.size(); ++i) pool_[i] = static_cast<int>(i);
}

void PlaylistGenerator::FilterByComment(const QString& commentText) {
  std::vector<QByteArray> words;
  QString rest = commentText;
  for (qsizetype comma = rest.indexOf(','); comma >= 0; comma = rest.indexOf(',')) {
    words.push_back(codepage::CutToWidth(codepage::FromUnicode(rest.left(comma).trimmed()), 255));
    rest.remove(0, comma + 1);
  }
  if (!rest.trimmed().isEmpty()) words.push_back(codepage::CutToWidth(codepage::FromUnicode(rest.trimmed()), 255));
  if (words.size() > static_cast<size_t>(kCommentWordCapacity)) words.resize(kCommentWordCapacity);
  std::erase_if(words, [](const QByteArray& word) { return word.isEmpty(); });

  // Matching records keep their order; the draws then choose among them only.
  pool_.clear();
  for (size_t i = 0; i < catalogue_.size(); ++i) {
    const QByteArray comment = catalogue_[i].comment.Bytes();
    for (const QByteArray& word : words) {
      if (comment.contains(word)) {
        pool_.push_back(static_cast<int>(i));
        break;
      }
    }
  }
}

// ---- logs ----

QString PlaylistGenerator::ArtistLogPath(const QString& logPath) {
  const QFileInfo info(logPath);
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? logPath : logPath.left(logPath.size() - suffix.size() - 1);
  return stem + " (artist).log";
}

QString PlaylistGenerator::DefaultLogPath(const QString& programFolder) {
  return programFolder + "Log/Playlist Generator Log.txt";
}

QString PlaylistGenerator::DefaultOutputPath(const QString& programFolder) {
  return programFolder + "Temp/Stack.m3u";
}

bool PlaylistGenerator::OpenLogs(const QString& logPath, QString* error) {
  logPath_ = logPath;
  artistLogPath_ = logPath.isEmpty() ? QString() : ArtistLogPath(logPath);
  artistLog_.clear();
  artistLogError_.clear();
  if (artistLogPath_.isEmpty()) return true;
  if (!WriteFileAtomic(artistLogPath_, QByteArray(), &artistLogError_)) {
    if (artistLogError_.isEmpty()) artistLogError_ = "cannot be written";
    if (error) *error = artistLogError_;
    return false;
  }
  return true;
}

// ---- artist test ----

void PlaylistGenerator::ResetArtists() { std::fill(artistAccepted_.begin(), artistAccepted_.end(), 0); }

int PlaylistGenerator::ArtistId(const QByteArray& artist) {
  const QString key = codepage::ToUnicode(Trimmed(artist)).toCaseFolded();
  const auto found = artistIds_.constFind(key);
  if (found != artistIds_.constEnd()) return found.value();
  const int id = static_cast<int>(artistIds_.size());
  artistIds_.insert(key, id);
  artistAccepted_.push_back(0);
  return id;
}

void PlaylistGenerator::LogArtistLine(const QByteArray& prefix, const QByteArray& artist) {
  // Once no new artist turns up, every track may test thousands of candidates, each a line:
  // the log stops growing at its cap instead of filling the memory.
  if (artistLog_.size() >= kArtistLogCap) return;
  artistLog_ += prefix + artist + kLineEnd;
  if (artistLog_.size() >= kArtistLogCap) artistLog_ += "** The artist log stops here (64 MB)." + kLineEnd;
}

bool PlaylistGenerator::AcceptArtistId(int id, const QByteArray& artist) {
  LogArtistLine(QByteArray(), artist);
  // An empty artist counts as an artist like any other.
  if (template_.noRepeatArtists && artistAccepted_[static_cast<size_t>(id)]) return false;
  artistAccepted_[static_cast<size_t>(id)] = 1;
  LogArtistLine("** Accepted: ", artist);
  return true;
}

bool PlaylistGenerator::AcceptArtist(const QByteArray& artist) { return AcceptArtistId(ArtistId(artist), artist); }

bool PlaylistGenerator::AcceptCandidate(int position) {
  const int record = pool_[static_cast<size_t>(position)];
  const QByteArray artist = catalogue_[static_cast<size_t>(record)].artist.Bytes();
  int& id = catalogueArtist_[static_cast<size_t>(record)];
  if (id < 0) id = ArtistId(artist);
  return AcceptArtistId(id, artist);
}

// ---- lists and picks ----

int PlaylistGenerator::LoadListRecords(const QString& path, std::vector<CatalogueRecord>& table, int capacity) {
  table.clear();
  if (!QFileInfo(path).isFile()) {
    Report("Error", NotFoundText(path));
    return 0;
  }
  bool ok = false;
  const QList<M3uEntry> entries = ReadM3u(path, capacity, &ok);
  if (!ok) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    Report("Error", path + ": " + file.errorString());
    ioFailed_ = true;
    return 0;
  }
  for (const M3uEntry& e : entries) {
    if (static_cast<int>(table.size()) >= capacity) break;
    CatalogueRecord entry;
    entry.Clear();
    if (tagReader_) tagReader_(e.path, entry);
    entry.file.Set(codepage::FromUnicode(e.path));
    entry.size = 0;
    // A negative "#EXTINF:" value (players write -1 for "unknown") counts as no duration.
    entry.duration = static_cast<uint32_t>(std::clamp<qint64>(static_cast<qint64>(e.seconds) * 1000, 0, UINT32_MAX));
    table.push_back(entry);
  }
  return static_cast<int>(table.size());
}

void PlaylistGenerator::FillJinglePool() {
  for (int& index : jinglePool_) index = random_.Below(static_cast<int>(jingles_.size()));
  jingleCursor_ = 0;
}

int PlaylistGenerator::NextJingle() {
  if (jingleCursor_ > 1000) FillJinglePool();
  return jinglePool_[static_cast<size_t>(jingleCursor_++)];
}

void PlaylistGenerator::PrepareRotationOrder() {
  const int n = static_cast<int>(rotation_.size());
  rotationOrder_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rotationOrder_[static_cast<size_t>(i)] = i;
  for (int swap = 0; swap <= n && n > 0; ++swap)
    std::swap(rotationOrder_[static_cast<size_t>(random_.Below(n))], rotationOrder_[static_cast<size_t>(random_.Below(n))]);
  rotationCursor_ = -1;
}

// "Случайный выбор" takes the shuffled order, reshuffled after each full cycle; "Подряд по
// списку" runs through the list and wraps.
int PlaylistGenerator::NextRotation() {
  const int n = static_cast<int>(rotation_.size());
  if (n == 0) return 0;
  if (template_.rotationType == 2) {
    if (++rotationIndex_ >= n) rotationIndex_ = 0;
    return rotationIndex_;
  }
  const int index = rotationOrder_[static_cast<size_t>(++rotationCursor_)];
  if (rotationCursor_ >= n - 1) PrepareRotationOrder();
  return index;
}

bool PlaylistGenerator::Append(const CatalogueRecord& entry) {
  if (static_cast<int>(output_.size()) >= kOutputCapacity) {
    failed_ = true;
    return false;
  }
  output_.push_back(entry);
  outputMs_ += entry.duration;
  return true;
}

bool PlaylistGenerator::AppendJingle(double& rest) {
  const CatalogueRecord& jingle = jingles_[static_cast<size_t>(NextJingle())];
  rest -= jingle.duration / 60000.0;
  return Append(jingle);
}

bool PlaylistGenerator::AppendRotation(double& rest) {
  const CatalogueRecord& item = rotation_[static_cast<size_t>(NextRotation())];
  rest -= item.duration / 60000.0;
  return Append(item);
}

int PlaylistGenerator::InsertAdBlock(const QString& path, int position) {
  LoadListRecords(path, adBlock_, kAdPlaylistCapacity);
  position = std::clamp(position, 0, static_cast<int>(output_.size()));
  const int room = kOutputCapacity - static_cast<int>(output_.size());
  const int count = std::min(static_cast<int>(adBlock_.size()), room);
  if (count < static_cast<int>(adBlock_.size())) failed_ = true;
  output_.insert(output_.begin() + position, adBlock_.begin(), adBlock_.begin() + count);
  for (int i = 0; i < count; ++i) outputMs_ += adBlock_[static_cast<size_t>(i)].duration;
  return count;
}

// ---- a pass ----

void PlaylistGenerator::LoadPassLists(bool clock) {
  rotation_.clear();
  jingles_.clear();
  signals_.clear();
  if (template_.isRotation) LoadListRecords(template_.rotationList, rotation_, kListCapacity);
  if (template_.isJingles) LoadListRecords(template_.jingleList, jingles_, kListCapacity);
  if (clock && template_.isClock) LoadListRecords(template_.clockList, signals_, kListCapacity);
  // An empty list inserts nothing.
  rotationOn_ = template_.isRotation && !rotation_.empty();
  jinglesOn_ = template_.isJingles && !jingles_.empty();
}

void PlaylistGenerator::BeginPass(const GeneratorTemplate& value, const GeneratorOptions& options, int pass) {
  // Callers other than the preset reader may hand values outside the controls' ranges.
  template_ = value;
  template_.trackCount = std::clamp(template_.trackCount, 0, 10000);
  template_.rotationEvery = std::clamp(template_.rotationEvery, 1, 100);
  template_.jingleEvery = std::clamp(template_.jingleEvery, 1, 100);
  options_ = options;
  options_.minTime = std::clamp(options_.minTime, 0, 5);
  options_.findTime = std::clamp(options_.findTime, 0, 10);
  options_.tryCount = std::clamp(options_.tryCount, 0, 50000);
  options_.findTry = std::clamp(options_.findTry, 10, 100);
  options_.cfadeLen = std::clamp(options_.cfadeLen, 0, 10);
  failed_ = false;
  ioFailed_ = false;
  random_.SeedForPass(pass);
}

QByteArray PlaylistGenerator::EntryLines() const {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(output_.size()) * 120);
  for (const CatalogueRecord& entry : output_) AppendEntry(out, entry);
  return out;
}

void PlaylistGenerator::Fail(const QString& text) {
  Report("Error", text);
  ioFailed_ = true;
}

void PlaylistGenerator::Report(const QString& caption, const QString& text) {
  if (reporter_) reporter_->ShowMessage(MessageKind::Error, caption, text);
  else ReportMessage(MessageKind::Error, caption, text);
}

// A cancelled run ends like one whose files failed (nothing written, no further message).
bool PlaylistGenerator::CancelRequested() {
  if (cancelled_) return true;
  if (!cancel_ || !cancel_->load(std::memory_order_relaxed)) return false;
  cancelled_ = ioFailed_ = true;
  return true;
}

void PlaylistGenerator::PublishProgress(double fraction) {
  if (progress_) progress_->store(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000), std::memory_order_relaxed);
}

// Writes the list (`outputHead` + this pass's entries unless the pass failed), the pass's log
// lines and the artist log, each atomically, then reloads the catalogue.
bool PlaylistGenerator::FinishFiles(const QString& outputPath, const QByteArray& outputHead, bool withLog) {
  QString error;
  const QByteArray list = failed_ || ioFailed_ ? outputHead : outputHead + EntryLines();
  if (!WriteFileAtomic(outputPath, list, &error)) Fail(outputPath + ": " + error);
  if (withLog && !logPath_.isEmpty()) {
    QByteArray log;
    if (QFileInfo::exists(logPath_) && !ReadWholeFile(logPath_, log)) Fail(logPath_ + ": cannot be read");
    else if (!WriteFileAtomic(logPath_, log + passLog_, &error)) Fail(logPath_ + ": " + error);
  }
  // The artist log only records the artist test: one that cannot be written is reported once (at
  // start-up, or at the first write that fails) and the generation goes on without it.
  if (!artistLogPath_.isEmpty()) {
    if (WriteFileAtomic(artistLogPath_, artistLog_, &error)) {
      artistLogError_.clear();
    } else if (artistLogError_.isEmpty()) {
      artistLogError_ = error.isEmpty() ? QStringLiteral("cannot be written") : error;
      Report("Error", artistLogPath_ + ": " + artistLogError_);
    }
  }
  ReloadCatalogue();
  return !failed_ && !ioFailed_;
}

GenerationResult PlaylistGenerator::Generate(const QString& outputPath, const GeneratorTemplate& value,
                                             const GeneratorOptions& options) {
  ResetArtists();
  QFile::remove(outputPath);
  if (!logPath_.isEmpty()) QFile::remove(logPath_);
  GenerationResult result = GeneratePlaylist(outputPath, value, options);
  PublishProgress(1);
  return result;
}

GenerationResult PlaylistGenerator::GeneratePlaylist(const QString& outputPath, const GeneratorTemplate& value,
                                                     const GeneratorOptions& options) {
  cancelled_ = false;
  PublishProgress(0);
  if (value.step1Type == 1) return GenerateByCount(outputPath, value, options);
  carriedDeviation_ = 0;
  const int start = std::clamp(value.startHour, 0, 23);
  const double minutes = std::clamp(value.minutes, 0, 1440);
  runMinutes_ = minutes;
  minutesBefore_ = 0;
  if (start * 60 + minutes <= 1440) return GenerateByTime(outputPath, value, options, start, minutes, 0);
  const double untilMidnight = 1440 - start * 60;
  GenerationResult first = GenerateByTime(outputPath, value, options, start, untilMidnight, 0);
  // A failed first pass ends the run: a second pass would make a list that starts at midnight
  // and the result would read "OK".
  if (!first.ok) return first;
  minutesBefore_ = untilMidnight;
  GenerationResult second = GenerateByTime(outputPath, value, options, 0, minutes - untilMidnight, 1);
  second.entries += first.entries;
  return second;
}

GenerationResult PlaylistGenerator::GenerateByCount(const QString& outputPath, const GeneratorTemplate& value,
                                                    const GeneratorOptions& options) {
  BeginPass(value, options, 0);
  LoadPassLists(false);
  PrepareRotationOrder();
  FillJinglePool();
  std::fill(used_.begin(), used_.end(), 0);
  output_.clear();
  outputMs_ = 0;
  rotationIndex_ = -1;
  if (template_.step2Type == 2) FilterByComment(template_.comment);

  const int poolCount = static_cast<int>(pool_.size());
  int target = template_.trackCount;
  int loops = 0, music = 0, position = 0;
  // The track count counts catalogue tracks and rotation items; each jingle raises the target.
  while (!ioFailed_ && !CancelRequested()) {
    ++loops;
    if (target > 0) PublishProgress(static_cast<double>(output_.size()) / target);
    if (poolCount == 0) break;
    int c = 0;
    bool taken = false;
    for (int draw = 0; draw < 2 * poolCount && !taken; ++draw) {
      c = random_.Below(poolCount);
      taken = (!template_.dontRepeat || !used_[static_cast<size_t>(c)]) && AcceptCandidate(c);
    }
    // Only used tracks found: the catalogue is exhausted. Otherwise the last one drawn is taken
    // even with a repeated artist.
    if (!taken && template_.dontRepeat && used_[static_cast<size_t>(c)]) break;
    used_[static_cast<size_t>(c)] = 1;
    if (!Append(Candidate(c))) break;
    ++music;
    ++position;
    double unused = 0;
    bool jingle = false;
    auto count = [this] { return static_cast<int>(output_.size()); };
    if (jinglesOn_ && position % template_.jingleEvery == 0 && count() < target) {
      if (!AppendJingle(unused)) break;
      ++target;
      jingle = true;
    }
    if (rotationOn_ && music % template_.rotationEvery == 0 && count() < target) {
      if (!AppendRotation(unused)) break;
      ++position;
    }
    if (jinglesOn_ && !jingle && position % template_.jingleEvery == 0 && count() < target) {
      if (!AppendJingle(unused)) break;
      ++target;
    }
    if (count() >= target || 2 * target <= loops) break;
  }
  if (static_cast<int>(output_.size()) < target) failed_ = true;
  // Count mode writes the entries chosen so far even when it failed.
  const bool notEnough = failed_ && !ioFailed_;
  failed_ = false;
  const int written = static_cast<int>(output_.size());
  const bool ok = FinishFiles(outputPath, "#EXTM3U\r\n", false) && !notEnough;
  if (notEnough) Report(strings_.errorCaption, strings_.notEnoughTracks);
  return GenerationResult{ok, QString(), ioFailed_ ? 0 : written, cancelled_};
}

void PlaylistGenerator::BuildDayTable() {
  day_.fill(0);
  for (const CatalogueRecord& signal : signals_) {
    const int hour = NumberOrZero(codepage::ToUnicode(NameOf(signal.file.Bytes()).left(2)));
    if (hour >= 0 && hour < 24) day_[static_cast<size_t>(hour * 60)] = 128;
  }
  for (size_t k = 0; k < ads_.size(); ++k) {
    const TAd& ad = ads_[k];
    const int minute = ad.hour * 60 + ad.minute;
    if (minute < 0 || minute > 1439) continue;
    const QString label = "Commercial (" + QString::number(ad.hour) + ":" + QString::number(ad.minute) + ") ";
    // A cell holds one 7-bit advertisement number: entries past the 127th are not placed.
    if (k + 1 > static_cast<size_t>(kAdNumberLimit)) {
      passLog_ += (label + "skipped: more than 127 advertisement playlists").toUtf8() + kLineEnd;
      continue;
    }
    // Two playlists on one minute: the later one moves to the next minute without one.
    int cell = minute;
    while (cell <= 1439 && (day_[static_cast<size_t>(cell)] & 127) != 0) ++cell;
    if (cell > 1439) {
      passLog_ += (label + "skipped: no free minute after it").toUtf8() + kLineEnd;
      continue;
    }
    day_[static_cast<size_t>(cell)] |= static_cast<uint8_t>(k + 1);
  }
}

GenerationResult PlaylistGenerator::GenerateByTime(const QString& outputPath, const GeneratorTemplate& value,
                                                   const GeneratorOptions& options, int startHour,
                                                   double minutes, int pass) {
  BeginPass(value, options, pass);
  artistLog_.clear();
  passLog_.clear();
  int cur = std::clamp(startHour, 0, 23) * 60;
  double rest = minutes;
  LoadPassLists(true);

  ads_.clear();
  if (template_.isAds) {
    for (const QString& line : template_.adLists) {
      if (static_cast<int>(ads_.size()) >= kAdTableCapacity) break;
      if (!QFileInfo(line).isFile()) continue;
      TAd ad;
      const QString name = NameOf(line);
      ad.hour = NumberOrZero(name.mid(0, 2));
      ad.minute = NumberOrZero(name.mid(3, 2));
      ad.path = line;
      ad.length = ListSeconds(line) / 60;
      ads_.push_back(ad);
    }
  }
  PrepareRotationOrder();
  FillJinglePool();

  QByteArray head = "#EXTM3U\r\n";
  if (QFileInfo::exists(outputPath) && !ReadWholeFile(outputPath, head)) Fail(outputPath + ": cannot be read");

  std::fill(used_.begin(), used_.end(), 0);
  output_.clear();
  outputMs_ = 0;
  rotationIndex_ = -1;
  if (template_.step2Type == 2) FilterByComment(template_.comment);
  BuildDayTable();

  m_ = p_ = lastJingleAt_ = lastRotationAt_ = 0;
  double actual = carriedDeviation_, planned = 0, largest = 0, stretch = 0;
  bool firstEvent = true;
  QString deviationText;
  const bool fixedEvents = template_.isClock || template_.isAds;

  while (!ioFailed_) {
    uint8_t& cell = day_[static_cast<size_t>(cur)];
    if (template_.isClock && (cell & 128) && !signals_.empty()) {
      // The signal named by the hour of the coming minutes, else the first one.
      const QByteArray hour = QString::asprintf("%.2d", (cur + 2) / 60).toLatin1();
      size_t chosen = 0;
      for (size_t i = 0; i < signals_.size(); ++i)
        if (NameOf(signals_[i].file.Bytes()).left(2) == hour) chosen = i;
      if (!Append(signals_[chosen])) break;
      cell &= 127;
      if (firstEvent) firstEvent = false;
      else passLog_ += "Hour signal (" + QByteArray::number(cur / 60) + ":00) ";
    }
    if (template_.isAds && !(cell & 128) && cell != 0) {
      InsertAdBlock(ads_[static_cast<size_t>(cell - 1)].path, static_cast<int>(output_.size()));
      cell = 0;
      if (failed_) break;
      if (firstEvent) firstEvent = false;
      else passLog_ += "Commercial (" + QByteArray::number(cur / 60) + ":" + QByteArray::number(cur % 60) + ") ";
    }

    // The stretch up to the next fixed event (or the end of the day), cut at the pass's end.
    if (fixedEvents) {
      int next = cur;
      while (next < 1440 && day_[static_cast<size_t>(next)] == 0) ++next;
      stretch = next - cur;
      if (stretch == 0) rest = 0;
      rest -= stretch;
      if (rest < 0) stretch -= std::fabs(rest);
      cur = next;
    } else {
      stretch = rest;
      rest = 0;
    }
    // A run ahead of plan gets a shorter stretch, one behind a longer one.
    const double length = stretch;
    stretch -= actual - planned;
    planned += length;

    if (stretch > 0 && !FillStretch(stretch)) failed_ = true;
    if (failed_ || ioFailed_) break;

    actual = Minutes(outputMs_);
    const double deviation = actual - planned;
    if (!deviationText.isEmpty()) passLog_ += ": " + deviationText.toUtf8() + kLineEnd;
    deviationText = DeviationText(deviation);
    if (std::fabs(deviation) > std::fabs(largest)) largest = deviation;
    stretch = deviation;
    if (rest <= 0) break;
  }

  const bool ok = !failed_ && !ioFailed_;
  if (ok) {
    carriedDeviation_ = largest;
    passLog_ += "End : " + deviationText.toUtf8() + kLineEnd;
  }
  const int written = ok ? static_cast<int>(output_.size()) : 0;
  const bool notEnough = failed_ && !ioFailed_;
  const bool finished = FinishFiles(outputPath, head, true);
  if (notEnough) Report(strings_.errorCaption, strings_.notEnoughTracks);
  return GenerationResult{ok && finished, DeviationText(stretch), finished ? written : 0, cancelled_};
}

// Fills one stretch of `rest` minutes. False when the pass fails.
bool PlaylistGenerator::FillStretch(double& rest) {
  const int poolCount = static_cast<int>(pool_.size());
  const double minTime = options_.minTime;
  const int cfadeMs = options_.cfadeLen * 1000;
  // The fill loop as first written has no bound when every track the special selection finds overruns
  // the rest by more than two minutes: such rounds, which add nothing, are counted against
  // TryCount and then fail the pass.
  int idleRounds = 0;
  for (;;) {
    if (CancelRequested()) return false;
    constexpr float kNoBest = 10000000.0f;
    float bestDiff = kNoBest;
    int best = 0;
    bool added = false;
    bool drew = false;
    if (rest <= minTime && random_.Below(3) == 0) return true;
    if (rest > minTime * 0.77) {
      drew = true;
      const int attemptLimit = poolCount + options_.tryCount;
      int c = 0, attempts = 0;
      bool taken = false;
      // No catalogue (or an empty comment selection): the draw fails at once.
      while (poolCount > 0 && attempts < attemptLimit) {
        if (CancelRequested()) return false;
        c = random_.Below(poolCount);
        const qint64 charged = (static_cast<qint64>(Candidate(c).duration) + cfadeMs) / 60000;
        bool selected = false;
        if (rest < options_.findTime && charged - rest >= 2) {
          // Special selection: the shortest of FindTry acceptable candidates (the later of equals).
          for (int i = 0; i < options_.findTry; ++i) {
            const int k = random_.Below(poolCount);
            if ((!template_.dontRepeat || !used_[static_cast<size_t>(k)]) && AcceptCandidate(k)) {
              const double d = static_cast<double>(Candidate(k).duration / 60000) - rest;
              if (d <= bestDiff) {
                bestDiff = static_cast<float>(d);
                best = k;
              }
            }
          }
          c = best;
          // The pick passed the track and artist tests when it was examined. Testing its artist
          // again would always reject it while no repeated artists are allowed (the selection
          // has just accepted that artist), and the selection would never take effect.
          selected = bestDiff != kNoBest;
        }
        ++attempts;
        // Taken within the catalogue count + TryCount attempts counts as found (the last
        // attempt included).
        if (selected || ((!template_.dontRepeat || !used_[static_cast<size_t>(c)]) && AcceptCandidate(c))) {
          taken = true;
          break;
        }
      }
      if (!taken) return false;
      if (bestDiff == kNoBest || bestDiff <= 2) {
        const CatalogueRecord& track = Candidate(c);
        rest -= (static_cast<double>(track.duration) + cfadeMs) / 60000.0;
        used_[static_cast<size_t>(c)] = 1;
        if (!Append(track)) return false;
        ++m_;
        ++p_;
        added = true;
        if (runMinutes_ > 0) PublishProgress((minutesBefore_ + Minutes(outputMs_)) / runMinutes_);
        if (static_cast<int>(output_.size()) > kPassLimit || m_ > kPassLimit || p_ > kPassLimit) return false;
      }
    }

    bool jingle = false;
    auto jingleStep = [&]() -> int {  // 0: nothing, 1: appended, 2: end the loop, -1: failed
      if (!jinglesOn_ || p_ % template_.jingleEvery != 0 || p_ == lastJingleAt_) return 0;
      if (!AppendJingle(rest)) return -1;
      jingle = added = true;
      if (rest > 2 || random_.Below(2) != 0) {
        lastJingleAt_ = p_;
        return 1;
      }
      return 2;
    };
    int step = jingleStep();
    if (step < 0) return false;
    if (step == 2 || rest <= 0.1) return true;

    if (rotationOn_ && m_ % template_.rotationEvery == 0 && rest > 2 && m_ != lastRotationAt_) {
      lastRotationAt_ = m_;
      if (!AppendRotation(rest)) return false;
      ++p_;
      added = true;
      if (rest <= 2 && random_.Below(2) == 0) return true;
    }
    if (rest <= 0.1) return true;

    if (!jingle) {
      step = jingleStep();
      if (step < 0) return false;
      if (step == 2) return true;
    }
    if (drew && !added && ++idleRounds > options_.tryCount) return false;
    if (!(rest > 0)) return true;
  }
}
