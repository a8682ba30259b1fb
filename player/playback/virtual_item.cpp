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
  const qsizetype colon = duration.indexOf(QLatin1Char(':'));
  bool ok = false;
  int minutes = colon >= 0 ? duration.left(colon).toInt(&ok) : 0;
  if (!ok) minutes = 0;
  // The two characters after the colon. (For "mm:ss" these are positions 4 and 5; taking them
  // after the colon also reads the "123:45" of tracks of 100 minutes and more.)
  int seconds = -1;
  if (colon >= 0) {
    const QString digits = duration.mid(colon + 1, 2);
    bool secondsOk = digits.size() == 2;
    const int value = digits.toInt(&secondsOk);
    if (secondsOk && digits.size() == 2 && digits.at(0).isDigit() && digits.at(1).isDigit())
      seconds = value;
  }
  return minutes * 60 + seconds;
}
