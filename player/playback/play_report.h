#pragma once
// The daily play report: one text file per day, "Report/YYYY-MM-DD.txt" below the station
// folder, a line "hh:mm:ss    text" per event (station code page, CR LF), appended as the event
// happens; and the log list of the main window, which receives every line as it is written and,
// at start-up, today's lines. The folder "Report" is never created here: a station without it
// gets the error line in the log list instead of a file. Report writing never stops playback.
// UI thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class PlayReport {
 public:
  using Clock = std::function<QDateTime()>;
  using LogSink = std::function<void(const QString& line)>;

  // `programFolder` with a trailing "/".
  explicit PlayReport(const QString& programFolder);

  // The local time used for the line and the file name (tests and the offline renderer give
  // their own).
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Receives each line for the log list, in order; the list then scrolls to it.
  void SetLogSink(LogSink sink) { sink_ = std::move(sink); }

  // Appends "hh:mm:ss    " + text to today's file (created when missing) and gives the line to
  // the log list. When the file cannot be written the log list first gets "ERROR: " + the
  // reason + " (file: " + file name + ")". False when the file was not written.
  bool WriteReport(const QString& text);

  // "Report/%.2d-%.2d-%.2d.txt" of the year, month and day of `date` below the program folder.
  QString FileFor(const QDate& date) const;
  // The lines of today's file (empty when there is none), for the log list at start-up.
  QStringList TodayLines() const;

  // "%.2d:%.2d:%.2d    %s"; line breaks inside `text` become spaces (one line per event).
  static QString Line(const QTime& time, const QString& text);

 private:
  QString folder_;
  Clock clock_;
  LogSink sink_;
};
