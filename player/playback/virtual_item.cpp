#include "player/playback/virtual_item.h"

#include <QFileInfo>

#include "common/util/utilities.h"

namespace {

// Cut at the first NUL, then trim every character below 33 at both ends.
QString CleanTagText(const QString& text) {
  QString s = text;
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  qsizetype first = 0;
  qsizetype last = s.size();
  while (first < last && s.at(first).unicode() < 33) ++first;
  while (last > first && s.at(last - 1).unicode() < 33) --last;
  return s.mid(first, last - first);
}

}  // namespace

QString RowDisplayName(const QString& artist, const QString& title, const QString& path) {
  const QString rawArtist = [&] {
    QString s = artist;
    const qsizetype nul = s.indexOf(QChar(0));
    if (nul >= 0) s.truncate(nul);
    return s;
  }();
  const QString a = CleanTagText(artist);
  const QString t = CleanTagText(title);
  QString name;
  if (!(a + t).isEmpty()) {
    if (rawArtist.startsWith(QLatin1Char('~'))) {
      // A "~" artist is a prefix written straight before the title (no separator).
      QString prefix = a;
      if (prefix.startsWith(QLatin1Char('~'))) prefix.remove(0, 1);
      name = prefix.left(30) + t;
    } else if (!a.isEmpty() && !t.isEmpty()) {
      name = a + QStringLiteral(" - ") + t;
    } else {
      name = a.isEmpty() ? t : a;
    }
  }
  // A tag that leaves nothing to show (an artist of "~" alone) falls back to the file name.
  if (name.isEmpty()) name = FileTitle(path);
  return name;
}

QString PlaylistRowName(const QString& m3uPath) {
  return QStringLiteral("PLAYLIST  ") + QFileInfo(m3uPath).fileName();
}

bool IsPlaylistRow(const TVirtualItem& row) {
  return row.Path().endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive);
}

int DurationTextSeconds(const QString& duration) {
  // Parsed in place: the summary line reads every row's duration after each edit.
  const QChar* text = duration.constData();
  const qsizetype size = duration.size();
  qsizetype colon = 0;
  while (colon < size && text[colon] != QLatin1Char(':')) ++colon;
  if (colon == size) return -1;  // no colon: minutes 0, seconds unreadable
  int minutes = 0;
  // At most seven digits: minutes × 60 (plus the seconds) then stays within int. Longer numbers
  // are no duration and read as unreadable minutes.
  bool minutesOk = colon > 0 && colon <= 7;
  for (qsizetype i = 0; minutesOk && i < colon; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') minutesOk = false;
    else minutes = minutes * 10 + (c - u'0');
  }
  if (!minutesOk) minutes = 0;
  // The two characters after the colon. (For "mm:ss" these are positions 4 and 5; taking them
  // after the colon also reads the "123:45" of tracks of 100 minutes and more.)
  int seconds = -1;
  if (colon + 2 < size) {
    const char16_t a = text[colon + 1].unicode();
    const char16_t b = text[colon + 2].unicode();
    if (a >= u'0' && a <= u'9' && b >= u'0' && b <= u'9') seconds = (a - u'0') * 10 + (b - u'0');
  }
  return minutes * 60 + seconds;
}
