#include "player/playback/track_kind.h"

bool ReadFadeSignPoint(const QString& name, const QString& fadeSign, double* seconds) {
  // An empty fade sign would occur in every name; it is taken as "no sign".
  if (fadeSign.isEmpty()) return false;
  const qsizetype at = name.indexOf(fadeSign);
  if (at < 0) return false;
  // The number starts right after the whole sign (for the usual one-character sign this is the
  // character after it); only the first occurrence is read.
  QString number;
  bool dot = false;
  for (qsizetype i = at + fadeSign.size(); i < name.size(); ++i) {
    const QChar c = name.at(i);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      number += c;
    } else if (c == QLatin1Char('.') && !dot) {
      dot = true;
      number += c;
    } else {
      break;
    }
  }
  bool ok = false;
  const double value = number.toDouble(&ok);  // C locale: "." is the decimal point
  if (seconds) *seconds = ok ? value : 0.0;
  return true;
}

TrackKindDecision DecideTrackKind(const QString& displayName, const QString& path,
                                  const TrackKindRule& rule) {
  TrackKindDecision d;
  if (ReadFadeSignPoint(displayName, rule.fadeSign, &d.ownPoint)) {
    d.kind = kKindOwnMixPoint;
    return d;
  }
  const QString lower = displayName.toLower();
  const QString advertisementId = rule.advertisementId.toLower();
  const QString jingleId = rule.jingleId.toLower();
  if (!advertisementId.isEmpty() && lower.contains(advertisementId)) {
    d.kind = kKindAdvertisement;
  } else if (!jingleId.isEmpty() && lower.contains(jingleId)) {
    d.kind = kKindJingle;
  } else if (path.toLower().endsWith(QStringLiteral(".cda"))) {
    d.kind = kKindCd;
  } else {
    d.kind = kKindMusic;
  }
  return d;
}
