#pragma once
// The track-kind rule: decided from a row's display name and path every time the row starts
// (it is never stored in the row), and the identifiers that also colour the rows.
#include <QString>

#include "player/playback/crossfade_table.h"

struct TrackKindRule {
  QString fadeSign = QStringLiteral("*");  // player.ini [Options] FadeSign
  QString advertisementId;                 // compared in lower case; empty never matches
  QString jingleId;                        // compared in lower case; empty never matches
};

struct TrackKindDecision {
  int kind = kKindMusic;
  double ownPoint = 0;  // seconds, for kind 4 only
};

// First match wins: 4 the display name contains the fade sign (the digits with at most one "."
// that follow it are the point in seconds, "." whatever the locale, nothing reads as 0);
// 2 the advertisement identifier occurs in the lower-cased name; 3 the jingle identifier does;
// 0 the lower-cased path ends in ".cda"; 1 everything else.
TrackKindDecision DecideTrackKind(const QString& displayName, const QString& path,
                                  const TrackKindRule& rule);

// The number after the first fade sign in `name`; false when the sign does not occur.
bool ReadFadeSignPoint(const QString& name, const QString& fadeSign, double* seconds);
