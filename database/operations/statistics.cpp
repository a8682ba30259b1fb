#include "database/operations/statistics.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "common/util/utilities.h"
#include "database/catalogue/catalogue.h"

namespace statistics {

namespace {

bool Stopping(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Trimmed of spaces and control characters.
QString Trimmed(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

QString LengthText(uint64_t seconds) {
  return QString::asprintf("%llu sec (%.2llu:%.2llu min)", static_cast<unsigned long long>(seconds),
                           static_cast<unsigned long long>(seconds / 60), static_cast<unsigned long long>(seconds % 60));
}

Lengths LengthPass(const Catalogue& catalogue, const std::atomic<bool>* stop) {
  Lengths out;
  uint64_t shortest = 268435455, longest = 0, sum = 0;
  qsizetype unknown = 0;
  const qsizetype n = catalogue.Count();
  for (qsizetype i = 0; i < n && !Stopping(stop); ++i) {
    const uint64_t s = catalogue.Record(i).duration / 1000;
    if (s > longest) {
      longest = s;
      out.longestIndex = i;
    }
    if (s != 0 && s < shortest) {
      shortest = s;
      out.shortestIndex = i;
    }
    if (s == 0) ++unknown;
    sum += s;
  }
  const uint64_t average = unknown == n ? 0 : sum / static_cast<uint64_t>(n - unknown);
  if (out.shortestIndex < 0) shortest = 0;
  const QString mark = unknown > 0 ? QStringLiteral(" *") : QString();
  out.shortest = LengthText(shortest) + mark;
  out.longest = LengthText(longest) + mark;
  out.average = LengthText(average) + mark;
  return out;
}

QString MostFrequent(QStringList texts) {
  texts.erase(std::remove_if(texts.begin(), texts.end(), [](const QString& t) { return Trimmed(t).isEmpty(); }),
              texts.end());
  if (texts.isEmpty()) return QStringLiteral("<unknown>");
  std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;  // equal texts next to each other
  });
  QString best;
  qsizetype bestRun = 0;
  for (qsizetype i = 0; i < texts.size();) {
    qsizetype j = i + 1;
    while (j < texts.size() && texts[j] == texts[i]) ++j;
    if (j - i > bestRun) {
      bestRun = j - i;
      best = texts[i];
    }
    i = j;
  }
  return best;
}

qsizetype CountArtists(const QStringList& artists) {
  QStringList keys;
  keys.reserve(artists.size());
  for (const QString& a : artists) {
    const QString key = Trimmed(a).toCaseFolded();
    if (!key.isEmpty()) keys << key;
  }
  std::sort(keys.begin(), keys.end());
  return std::unique(keys.begin(), keys.end()) - keys.begin();
}

int FileType(const CatalogueRecord& record) {
  const QByteArray file = record.file.Bytes();
  const qsizetype dot = file.lastIndexOf('.');
  if (dot < 0) return -1;
  const QByteArray ext = file.mid(dot).toLower();
  if (ext == ".mp3") return 0;
  if (ext == ".wav") return 1;
  if (ext == ".wma") return 2;
  if (ext == ".ogg") return 3;
  return -1;
}

Sizes SizePass(const Catalogue& catalogue, const std::atomic<bool>* stop, const std::function<void(qsizetype)>& progress) {
  Sizes out;
  const qsizetype n = catalogue.Count();
  out.approximate = n == 0;
  for (qsizetype i = 0; i < n && !Stopping(stop); ++i) {
    const CatalogueRecord& r = catalogue.Record(i);
    const int type = FileType(r);
    if (type >= 0) out.typeCounts[type] += 1;
    if (r.size == 0) out.approximate = true;
    out.totalBytes += r.size;
    if (progress) progress(i);
  }
  return out;
}

QString SizeText(const Sizes& sizes, const QLocale& locale) {
  const double kb = static_cast<double>(sizes.totalBytes) / 1024.0;
  return locale.toString(kb, 'f', 0) + QStringLiteral(" KB (") + QString::asprintf("%.2f", kb / 1048576.0) +
         QStringLiteral(" GB)") + (sizes.approximate ? QStringLiteral(" +") : QString());
}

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

TStatThrd::TStatThrd(const Catalogue& catalogue, const QLocale& locale, QObject* parent)
    : QThread(parent), catalogue_(catalogue), locale_(locale) {}

void TStatThrd::run() {
  using namespace statistics;
  const Lengths lengths = LengthPass(catalogue_, &stop_);
  if (stop_) return;
  const auto bytesOf = [&](qsizetype i) {
    return i < 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(&catalogue_.Record(i)), kCatalogueRecordSize);
  };
  emit lengthsReady(lengths.shortest, lengths.longest, lengths.average, bytesOf(lengths.shortestIndex),
                    bytesOf(lengths.longestIndex));

  const qsizetype n = catalogue_.Count();
  QStringList years, genres, artists;
  years.reserve(n);
  genres.reserve(n);
  artists.reserve(n);
  for (qsizetype i = 0; i < n && !stop_; ++i) {
    const CatalogueRecord& r = catalogue_.Record(i);
    years << r.year.Text();
    genres << locale_.toLower(r.genre.Text());
    artists << r.artist.Text();
  }
  if (stop_) return;
  const QString year = MostFrequent(std::move(years));
  if (stop_) return;
  const QString genre = MostFrequent(std::move(genres));
  if (stop_) return;
  const QString artistCount = n == 0 ? QStringLiteral("<unknown>") : QString::number(CountArtists(artists));
  emit textsReady(year, genre, artistCount);

  int lastPercent = -1;
  const Sizes sizes = SizePass(catalogue_, &stop_, [&](qsizetype i) {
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
