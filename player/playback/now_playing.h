#pragma once
// What is on air, for RDS encoders and web sites: at each start of a row on air the file
// "Temp/nowplaying.json" is replaced atomically, and an optional program is started with the same
// values as its arguments (argv, no shell: a title can never become a command).
// UI thread only.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class PlaybackSequencer;
struct TrackFileInfo;

struct NowPlayingInfo {
  QString title;
  QString artist;
  QString file;
  QString kind;          // TrackKindName: "cd", "music", "advertisement", "jingle", "own_mix_point"
  QDateTime started;     // local time, written as ISO 8601 with its offset
  qint64 lengthMs = 0;   // 0 when unknown
  QString next;          // the title of the row that follows ("" at the end of the list)
};

// The JSON object written to the file (one line and a line break).
QByteArray NowPlayingJson(const NowPlayingInfo& info);
// The command's arguments, in the order of the JSON's keys: title artist file kind started
// length_ms next.
QStringList NowPlayingArguments(const NowPlayingInfo& info);

// What the sequencer has on air after the start of `row`: the tag's title and artist (the row's
// display name when the tag has no title), the current deck's length and the next row's name.
NowPlayingInfo NowPlayingFromSequencer(PlaybackSequencer& sequencer, int row, const TrackFileInfo& tag,
                                       const QDateTime& started);

class NowPlayingPublisher {
 public:
  // `programFolder` ends in "/"; the file is <programFolder>Temp/nowplaying.json.
  explicit NowPlayingPublisher(const QString& programFolder);
  // An empty command starts nothing.
  void SetCommand(const QString& command) { command_ = command.trimmed(); }
  // Starts a program detached; replaced by tests. Returns false when it could not be started.
  std::function<bool(const QString& program, const QStringList& arguments)> startProgram;

  // Writes the file and starts the command. False with `error` set when either failed (the other
  // is still done).
  bool Publish(const NowPlayingInfo& info, QString* error = nullptr);
  QString FilePath() const;

 private:
  QString folder_;
  QString command_;
};
