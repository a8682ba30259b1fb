/*
 * Computes catalogue statistics in passes over the records, and runs them in order on a worker
 * thread: lengths, then years, genres and artists, then sizes and file types. Each stage sends its
 * results by signal before the next begins. One atomic flag is polled at each record and again
 * before results are sent, so figures from a pass cut short are not emitted. The worker reads
 * records in place, so the catalogue must stay unchanged until it ends.
 */
#include "database/operations/statistics.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <algorithm>
#include <functional>

#include "common/util/codepage.h"
#include "common/util/utilities.h"
#include "database/catalogue/catalogue.h"

namespace statistics {

namespace {

// The text ends at its stored length or its first zero byte, whichever comes first, so leftover
// bytes after a zero do not make two equal texts differ. The view points into the record and lives
// no longer than it.
template <int N>
std::string_view View(const ShortText<N>& text) {
  const int n = text.StoredLength();
  const void* zero = std::memchr(text.chars, 0, static_cast<size_t>(n));
  return std::string_view(text.chars, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text.chars) : static_cast<size_t>(n));
}

QString ToText(std::string_view bytes) {
  return codepage::ToUnicode(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A null flag means the pass cannot be stopped. Relaxed order is enough, since the flag guards no
// other data.
bool Stopping(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Trimmed of spaces and control characters.
QString Trimmed(const QString& text) {
  // Unlike QString::trimmed, this strips each code up to 0x20, control characters included, but
  // keeps a no-break space.
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

QString LengthText(uint64_t seconds) {
  // Minutes are not carried into hours: 3725 gives "3725 sec (62:05 min)".
  return QString::asprintf("%llu sec (%.2llu:%.2llu min)", static_cast<unsigned long long>(seconds),
                           static_cast<unsigned long long>(seconds / 60), static_cast<unsigned long long>(seconds % 60));
}

Lengths LengthPass(const Catalogue& catalogue, const std::atomic<bool>* stop) {
  Lengths out;
  uint64_t shortest = 268435455, longest = 0, sum = 0;
  qsizetype unknown = 0;
  const qsizetype n = catalogue.Count();
  for (qsizetype i = 0; i < n && !Stopping(stop); ++i) {
    // Milliseconds are cut to whole seconds, so a track of 999 ms counts as 0 and thus as unknown.
    const uint64_t s = catalogue.Record(i).duration / 1000;
    if (s > longest) {
      longest = s;
      out.longestIndex = i;
    }
    // Zero means an unknown length and must not win as shortest. The strict comparisons here and
    // above keep the first record among equals.
    if (s != 0 && s < shortest) {
      shortest = s;
      out.shortestIndex = i;
    }
    if (s == 0) ++unknown;
    sum += s;
  }
  // Unknown lengths add nothing to the sum and are left out of the divisor: 0, 100 and 200 seconds
  // average 150. The test also avoids dividing by zero when the catalogue is empty or no length is
  // known.
  const uint64_t average = unknown == n ? 0 : sum / static_cast<uint64_t>(n - unknown);
  // No record had a usable length, so the starting value must not be shown.
  if (out.shortestIndex < 0) shortest = 0;
  const QString mark = unknown > 0 ? QStringLiteral(" *") : QString();
  out.shortest = LengthText(shortest) + mark;
  out.longest = LengthText(longest) + mark;
  out.average = LengthText(average) + mark;
  return out;
}

QString MostFrequentOf(const QHash<QString, qsizetype>& counts) {
  // The longest run of the sorted texts is the most frequent text; among equal counts the one
  // that sorts first (without case, then by its bytes) wins, as the first such run would.
  const QString* best = nullptr;
  qsizetype bestCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (Trimmed(it.key()).isEmpty()) continue;
    // A hash has no fixed order, so ties are settled by comparing texts, or the result could
    // change between runs. With "1999" and "2001" at 5 each, "1999" wins whichever comes first.
    bool better = it.value() > bestCount;
    if (!better && it.value() == bestCount && best) {
      const int c = it.key().compare(*best, Qt::CaseInsensitive);
      better = c < 0 || (c == 0 && it.key() < *best);
    }
    if (better) {
      // Pointing at the key is valid because the hash is not modified during the loop.
      best = &it.key();
      bestCount = it.value();
    }
  }
  return best ? *best : QStringLiteral("<unknown>");
}

QString MostFrequent(QStringList texts) {
  QHash<QString, qsizetype> counts;
  for (const QString& t : texts) ++counts[t];
  return MostFrequentOf(counts);
}

qsizetype CountArtists(const QStringList& artists) {
  QSet<QString> keys;
  for (const QString& a : artists) {
    // TStatThrd::run builds its artist keys the same way; a change to the rule belongs in both
    // places.
    const QString key = Trimmed(a).toCaseFolded();
    if (!key.isEmpty()) keys.insert(key);
  }
  return keys.size();
}

int FileType(const CatalogueRecord& record) {
  // The last four bytes of the path (which ends at its length or its first zero byte),
  // lower-cased: no copy of the path per record.
  int n = record.file.StoredLength();
  if (const void* zero = std::memchr(record.file.chars, 0, static_cast<size_t>(n)))
    n = static_cast<int>(static_cast<const char*>(zero) - record.file.chars);
  // Too short to hold an extension, and reading four bytes back would start before the text.
  if (n < 4) return -1;
  char ext[4];
  for (int i = 0; i < 4; ++i) {
    const char c = record.file.chars[n - 4 + i];
    ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The result indexes Sizes::typeCounts and fixes the argument order of sizesReady, so these
  // numbers cannot be changed alone.
  if (std::memcmp(ext, ".mp3", 4) == 0) return 0;
  if (std::memcmp(ext, ".wav", 4) == 0) return 1;
  if (std::memcmp(ext, ".wma", 4) == 0) return 2;
  if (std::memcmp(ext, ".ogg", 4) == 0) return 3;
  return -1;
}

Sizes SizePass(const Catalogue& catalogue, const std::atomic<bool>* stop, const std::function<void(qsizetype)>& progress) {
  Sizes out;
  const qsizetype n = catalogue.Count();
  out.approximate = n == 0;
  for (qsizetype i = 0; i < n && !Stopping(stop); ++i) {
    const CatalogueRecord& r = catalogue.Record(i);
    const int type = FileType(r);
    // Files of other types are in no counter, yet their bytes still go into the total, so the four
    // counts may add up to less than the catalogue.
    if (type >= 0) out.typeCounts[type] += 1;
    if (r.size == 0) out.approximate = true;
    out.totalBytes += r.size;
    if (progress) progress(i);
  }
  return out;
}

QString SizeText(const Sizes& sizes, const QLocale& locale) {
  // The GB figure is derived from KB: 3221225472 bytes are 3145728 KB, shown as 3.00 GB. The KB
  // figure follows the locale, the GB figure does not.
  const double kb = static_cast<double>(sizes.totalBytes) / 1024.0;
  return locale.toString(kb, 'f', 0) + QStringLiteral(" KB (") + QString::asprintf("%.2f", kb / 1048576.0) +
         QStringLiteral(" GB)") + (sizes.approximate ? QStringLiteral(" +") : QString());
}

// 30 files of 120 give 25.0; the substitute divisor lets an empty catalogue yield 0 for a zero
// counter.
double Share(double counter, qsizetype count) { return counter * 100.0 / static_cast<double>(count == 0 ? 1 : count); }

QString LegendText(const QString& name, double share) { return QString::asprintf("%s: %6.3f%%", qPrintable(name), share); }

QString TrackInformation(const CatalogueRecord& r) {
  return QStringLiteral("Title: ") + r.title.Text().trimmed() + QStringLiteral("\r\nArtist: ") + r.artist.Text().trimmed() +
         QStringLiteral("\r\nAlbum: ") + r.album.Text().trimmed() + QStringLiteral("\r\nYear: ") + r.year.Text().trimmed() +
         QStringLiteral("\r\nGenre: ") + r.genre.Text().trimmed() + QStringLiteral("\r\nComment: ") +
         r.comment.Text().trimmed() + QStringLiteral("\r\nTime: ") + LengthText(r.duration / 1000) +
         QStringLiteral("\r\nFilename: ") + r.file.Text().trimmed();
}

}  // namespace statistics

// The catalogue is held by reference and must outlive the thread; the locale is copied.
TStatThrd::TStatThrd(const Catalogue& catalogue, const QLocale& locale, QObject* parent)
    : QThread(parent), catalogue_(catalogue), locale_(locale) {}

void TStatThrd::run() {
  using namespace statistics;
  const Lengths lengths = LengthPass(catalogue_, &stop_);
  if (stop_) return;
  // Copies the record's bytes, so a receiver on another thread does not depend on the catalogue
  // still holding it. Index -1 gives an empty array.
  const auto bytesOf = [&](qsizetype i) {
    return i < 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(&catalogue_.Record(i)), kCatalogueRecordSize);
  };
  emit lengthsReady(lengths.shortest, lengths.longest, lengths.average, bytesOf(lengths.shortestIndex),
                    bytesOf(lengths.longestIndex));

  // Passes 2 to 4 count the raw texts first (a catalogue has far fewer distinct years, genres
  // and artists than records), then convert, lower-case and merge only the distinct ones.
  const qsizetype n = catalogue_.Count();
  // The keys are views into the records, which saves a string per record but requires the records
  // to stay in place until the merge below is done.
  std::unordered_map<std::string_view, qsizetype> years, genres;
  std::unordered_set<std::string_view> artists;
  for (qsizetype i = 0; i < n && !stop_; ++i) {
    const CatalogueRecord& r = catalogue_.Record(i);
    ++years[View(r.year)];
    ++genres[View(r.genre)];
    artists.insert(View(r.artist));
  }
  if (stop_) return;
  QHash<QString, qsizetype> yearCounts, genreCounts;
  for (const auto& [text, count] : years) yearCounts[ToText(text)] += count;
  // Counts are added, not assigned, because distinct raw texts can meet after lower-casing: "Rock"
  // 5 times and "ROCK" 3 times become "rock" with 8.
  for (const auto& [text, count] : genres) genreCounts[locale_.toLower(ToText(text))] += count;
  QSet<QString> artistKeys;
  for (const std::string_view& text : artists) {
    const QString key = Trimmed(ToText(text)).toCaseFolded();
    if (!key.isEmpty()) artistKeys.insert(key);
  }
  if (stop_) return;
  // "<unknown>" is for an empty catalogue; records whose artists are all blank give "0".
  const QString artistCount = n == 0 ? QStringLiteral("<unknown>") : QString::number(artistKeys.size());
  emit textsReady(MostFrequentOf(yearCounts), MostFrequentOf(genreCounts), artistCount);

  // Starts at -1 so that 0 per cent is sent too.
  int lastPercent = -1;
  const Sizes sizes = SizePass(catalogue_, &stop_, [&](qsizetype i) {
    // Signals go out when the whole percentage changes, at most 100 times however large the
    // catalogue. The last record of 1000 gives 99, so 100 is not reached; sizesReady marks the
    // end.
    const int percent = static_cast<int>(i * 100 / (n == 0 ? 1 : n));
    if (percent != lastPercent) {
      lastPercent = percent;
      emit sizeProgress(percent);
    }
  });
  if (stop_) return;
  emit sizesReady(SizeText(sizes, locale_), sizes.typeCounts[0], sizes.typeCounts[1], sizes.typeCounts[2],
                  sizes.typeCounts[3]);
}
