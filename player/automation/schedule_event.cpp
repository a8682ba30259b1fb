/*
 * Converts schedule events between three forms: the event in memory, the packed record in the
 * file, and the texts and order of the list view. Loading cuts the file's bytes into records and
 * decodes each one; saving encodes all records into one buffer before it is written. ToRecord and
 * FromRecord share the offsets below, so a changed offset affects both directions and the files
 * already stored.
 */
#include "player/automation/schedule_event.h"

#include <QLocale>
#include <QTimeZone>
#include <cstring>

#include "common/util/atomic_file.h"
#include "common/util/codepage.h"

namespace {

// Day 0 of OLE dates, so 1900-01-01 is day 2.
const QDate kOleEpoch(1899, 12, 30);

// The fields lie without padding: an 8-byte time, three one-byte flags, the target's length byte
// at 11 with its text at 12 to 266, a 4-byte level, and seven day characters at 271 to 277, which
// ends the record at 278 bytes.
constexpr int kWhenOffset = 0;
constexpr int kUseDateOffset = 8;
constexpr int kImmediateOffset = 9;
constexpr int kAboveAirOffset = 10;
constexpr int kTargetOffset = 11;
constexpr int kLevelOffset = 267;
constexpr int kDaysOffset = 271;

template <typename T>
int Sign(T value) {
  return (value > 0) - (value < 0);
}

}  // namespace

bool ScheduleEvent::AnyDay() const {
  for (char c : days)
    if (c == '1') return true;
  return false;
}

QByteArray ScheduleEvent::ToRecord() const {
  QByteArray record(kRecordSize, '\0');
  char* r = record.data();
  // Fields are copied bytewise because the packed offsets, such as 267 for the level, are not
  // aligned for their types.
  std::memcpy(r + kWhenOffset, &when, sizeof when);
  r[kUseDateOffset] = useDate ? 1 : 0;
  r[kImmediateOffset] = immediate ? 1 : 0;
  r[kAboveAirOffset] = aboveAir ? 1 : 0;
  // The cut follows the encoding because the limit counts code page bytes, and the size has to fit
  // the one length byte.
  const QByteArray bytes = codepage::CutToWidth(codepage::FromUnicode(target), kTargetBytes);
  r[kTargetOffset] = static_cast<char>(static_cast<uint8_t>(bytes.size()));
  std::memcpy(r + kTargetOffset + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
  std::memcpy(r + kLevelOffset, &level, sizeof level);
  std::memcpy(r + kDaysOffset, days.data(), days.size());
  return record;
}

ScheduleEvent ScheduleEvent::FromRecord(const char* r) {
  ScheduleEvent e;
  std::memcpy(&e.when, r + kWhenOffset, sizeof e.when);
  // A record that holds no number (NaN, infinity) is a date that never comes: it stays in the
  // list, shown and saved, but never fires.
  if (!std::isfinite(e.when)) e.when = 0;
  e.useDate = r[kUseDateOffset] != 0;
  e.immediate = r[kImmediateOffset] != 0;
  e.aboveAir = r[kAboveAirOffset] != 0;
  // Read as unsigned: a stored 200 would be -56 in a signed char.
  const int length = static_cast<uint8_t>(r[kTargetOffset]);
  e.target = codepage::ToUnicode(QByteArray(r + kTargetOffset + 1, length));
  std::memcpy(&e.level, r + kLevelOffset, sizeof e.level);
  std::memcpy(e.days.data(), r + kDaysOffset, e.days.size());
  return e;
}

// --- OLE dates --------------------------------------------------------------------------------

double OleDayNumber(const QDate& date) { return static_cast<double>(kOleEpoch.daysTo(date)); }

double OleDateFromLocal(const QDateTime& local) {
  const QDateTime t = local.toLocalTime();
  return OleDayNumber(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QDate OleDay(double ole) {
  const double day = std::floor(ole);
  // The negated test also catches NaN, and the limit keeps the cast and the date arithmetic in
  // range.
  if (!(std::fabs(day) < 1e7)) return kOleEpoch;
  return kOleEpoch.addDays(static_cast<qint64>(day));
}

QDateTime LocalFromOleDate(double ole) {
  const QDate date = OleDay(ole);
  // For 45000.75 this gives 64800000 ms, which is 18:00. A fraction just below 1 can round up to
  // 86400000, which is no valid time of day, so the clamp holds it at 23:59:59.999 of the same
  // date.
  int ms = static_cast<int>(std::llround(OleFraction(ole) * 86400000.0));
  ms = std::clamp(ms, 0, 86399999);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}

// Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0.
int WeekdayIndex(const QDate& date) { return date.dayOfWeek() % 7; }

// --- file ---------------------------------------------------------------------------------------

QList<ScheduleEvent> ScheduleFromBytes(const QByteArray& bytes) {
  QList<ScheduleEvent> events;
  // 600 bytes give two events; the last 44 are dropped.
  const qsizetype count = bytes.size() / ScheduleEvent::kRecordSize;
  events.reserve(count);
  for (qsizetype i = 0; i < count; ++i)
    events.append(ScheduleEvent::FromRecord(bytes.constData() + i * ScheduleEvent::kRecordSize));
  return events;
}

QList<ScheduleEvent> LoadScheduleFile(const QString& path, QString* error) {
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) {
    if (error) *error = QStringLiteral("cannot read \"%1\"").arg(path);
    return {};
  }
  // `error` stays untouched on success; ScheduleList::Load takes an empty reason to mean success.
  return ScheduleFromBytes(bytes);
}

bool SaveScheduleFile(const QString& path, const QList<ScheduleEvent>& events, QString* error) {
  QByteArray bytes;
  bytes.reserve(events.size() * ScheduleEvent::kRecordSize);
  for (const ScheduleEvent& e : events) bytes += e.ToRecord();
  return WriteFileAtomic(path, bytes, error);
}

// --- view ---------------------------------------------------------------------------------------

QString ScheduleColumnCaption(int column) {
  static const char* const kCaptions[kScheduleColumnCount] = {"Date", "Time", "Imm", "A", "Mute", "Filename"};
  return column >= 0 && column < kScheduleColumnCount ? QString::fromLatin1(kCaptions[column]) : QString();
}

QString ScheduleCellText(const ScheduleEvent& e, int column) {
  const QDateTime at = LocalFromOleDate(e.Time());
  switch (static_cast<ScheduleColumn>(column)) {
    case ScheduleColumn::Date:
      return e.useDate ? QLocale::system().toString(at.date(), QLocale::ShortFormat) : QStringLiteral("---");
    case ScheduleColumn::Time: return QLocale::system().toString(at.time(), ScheduleTimeFormat(QLocale::system()));
    case ScheduleColumn::Immediate: return e.immediate ? QStringLiteral("+") : QStringLiteral(" ");
    case ScheduleColumn::AboveAir: return e.aboveAir ? QStringLiteral("+") : QStringLiteral(" ");
    case ScheduleColumn::Mute: return e.aboveAir ? QString::number(e.level) : QStringLiteral(" ");
    case ScheduleColumn::Filename: return e.target;
  }
  return {};
}

QString ScheduleTimeFormat(const QLocale& locale) {
  // Drop every unquoted run of "t" (the zone name in its four lengths), with the spaces it
  // leaves; quoted text is kept as it is.
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    // A doubled quote inside quoted text flips the state twice and so leaves it unchanged.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  out = out.trimmed().replace(QStringLiteral("  "), QStringLiteral(" "));
  return out.isEmpty() ? QStringLiteral("HH:mm:ss") : out;
}

int CompareScheduleEvents(const ScheduleEvent& a, const ScheduleEvent& b, int column) {
  switch (static_cast<ScheduleColumn>(column)) {
    case ScheduleColumn::Date: return Sign(std::trunc(a.when) - std::trunc(b.when));
    // A difference of 30 s gives 0.35 and truncates to 0; 90 s gives 1.04 and counts.
    case ScheduleColumn::Time:
      // Times closer than 1/1000 day (86.4 s) compare equal, as the list always sorted them.
      return Sign(std::trunc((OleFraction(a.Time()) - OleFraction(b.Time())) * 1000.0));
    case ScheduleColumn::Immediate: return Sign(int(a.immediate) - int(b.immediate));
    case ScheduleColumn::AboveAir: return Sign(int(a.aboveAir) - int(b.aboveAir));
    case ScheduleColumn::Mute: return Sign(a.level - b.level);
    case ScheduleColumn::Filename: return Sign(QString::compare(a.target, b.target, Qt::CaseInsensitive));
  }
  return 0;
}
