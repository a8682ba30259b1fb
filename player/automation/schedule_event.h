#pragma once
// One schedule event and its stored form. In memory an event keeps its target as text; on disk
// (the ".sdl" file) it is the packed 278-byte record the Windows player wrote, target in the
// station code page. The times are OLE automation dates of local wall-clock time: whole days
// since 1899-12-30 plus the time of day as the fraction. A negative "when" marks an event that
// has fired and is not armed again yet; its absolute value is the time. UI thread (the file
// functions read and write files).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

struct ScheduleEvent {
  static constexpr int kRecordSize = 278;
  static constexpr int kTargetBytes = 255;

  double when = 0;
  bool useDate = true;     // "Учитывать дату": one date and time; otherwise daily on the chosen days
  bool immediate = true;   // "Запускать немедленно": switch to the inserted row at once
  bool aboveAir = false;   // "Запускать поверх эфира": play over the music in a window of its own
  QString target;          // a file, a playlist, or "stop" / "next" / "prev" / "profile NAME"
  int32_t level = 100;     // music level 0..100 while an above-the-air file plays
  std::array<char, 7> days{'0', '0', '0', '0', '0', '0', '0'};  // Sunday .. Saturday, '1' = runs

  // What the firing pass keeps between ticks; never stored, and reset by every edit. The
  // occurrence (an OLE date) is the moment the event was last fired or missed for, so that one
  // occurrence is never taken twice (a clock set back, the repeated hour of a daylight-saving
  // night); a pending occurrence is one that became due and waits for its turn.
  struct Firing {
    double lastOccurrence = std::numeric_limits<double>::quiet_NaN();
    double pendingOccurrence = std::numeric_limits<double>::quiet_NaN();
    int64_t dueSinceMs = 0;  // monotonic clock
  } firing;

  bool Fired() const { return when < 0; }
  double Time() const { return std::fabs(when); }
  bool RunsOn(int weekday) const { return weekday >= 0 && weekday < 7 && days[static_cast<size_t>(weekday)] == '1'; }
  bool AnyDay() const;

  // The packed record (278 bytes). The target is cut to 255 bytes of the station code page on a
  // character boundary; booleans are written 0 / 1; the rest of the target field is zero.
  QByteArray ToRecord() const;
  // The event of a packed record of at least kRecordSize bytes. Any byte value is accepted: a
  // boolean is true when not 0, the target's length byte is the length (the field has room for
  // 255), a level or day character is taken as stored.
  static ScheduleEvent FromRecord(const char* record);
};

// --- OLE automation dates of local time -------------------------------------------------------

// Whole days and the time-of-day fraction of a local date and time.
double OleDateFromLocal(const QDateTime& local);
// The local date and time of an OLE date (its absolute value is not taken here), to the ms.
QDateTime LocalFromOleDate(double ole);
QDate OleDay(double ole);                       // the date of floor(ole)
double OleDayNumber(const QDate& date);          // whole days of a date
inline double OleFraction(double ole) { return ole - std::floor(ole); }
// 0 Sunday .. 6 Saturday, as the event's day characters are indexed.
int WeekdayIndex(const QDate& date);

// --- the ".sdl" file ------------------------------------------------------------------------------

// The events of a schedule file, in file order. A missing or unreadable file gives an empty list
// (with `error` set); a partial last record is ignored.
QList<ScheduleEvent> LoadScheduleFile(const QString& path, QString* error = nullptr);
QList<ScheduleEvent> ScheduleFromBytes(const QByteArray& bytes);
// Writes every event's record one after another in list order, atomically: a failed save leaves
// the old file and gives the reason in `error`.
bool SaveScheduleFile(const QString& path, const QList<ScheduleEvent>& events, QString* error = nullptr);

// --- the list view's texts and sorting -------------------------------------------------------

enum class ScheduleColumn { Date = 0, Time = 1, Immediate = 2, AboveAir = 3, Mute = 4, Filename = 5 };
constexpr int kScheduleColumnCount = 6;
// Captions "Date", "Time", "Imm", "A", "Mute", "Filename".
QString ScheduleColumnCaption(int column);
// One cell: the date in the user's short date format (or "---" without the use-date flag), the
// time in the long time format, "+" or a blank, the level (above-the-air events only), the
// target. Shown from the absolute value of "when", so fired events look like armed ones.
QString ScheduleCellText(const ScheduleEvent& event, int column);
// The locale's long time format without its time-zone name ("H:mm:ss t" gives "H:mm:ss"): the
// hours, minutes and seconds of the event, as the list and the editor's time picker show them.
QString ScheduleTimeFormat(const QLocale& locale);
// The column's comparison (negative, 0, positive) before the direction is applied.
int CompareScheduleEvents(const ScheduleEvent& a, const ScheduleEvent& b, int column);
