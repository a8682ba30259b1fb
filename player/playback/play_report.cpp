/*
 * Stamps an event text with the clock's time, appends it to that day's file and hands the same
 * line to the log sink. Writer and start-up reader both take the date from the clock and the path
 * from FileFor, so they meet in one file. A failed write still delivers the line.
 */
#include "player/playback/play_report.h"

#include <QFile>

#include "common/util/codepage.h"

PlayReport::PlayReport(const QString& programFolder)
    : folder_(programFolder), clock_([] { return QDateTime::currentDateTime(); }) {
  if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

QString PlayReport::Line(const QTime& time, const QString& text) {
  QString body = text;
  // Each character is replaced on its own, so a CR LF inside the text becomes two spaces.
  body.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QString::asprintf("%.2d:%.2d:%.2d    ", time.hour(), time.minute(), time.second()) + body;
}

QString PlayReport::FileFor(const QDate& date) const {
  return folder_ + QString::asprintf("Report/%.2d-%.2d-%.2d.txt", date.year(), date.month(), date.day());
}

bool PlayReport::WriteReport(const QString& text) {
  // One clock reading serves line and file name, so 23:59:59 cannot land in the next day's file.
  const QDateTime now = clock_();
  const QString line = Line(now.time(), text);
  const QString file = FileFor(now.date());
  QFile out(file);
  // The file is opened, written and closed at once, so a crash never leaves a line half kept
  // and another program may read the report at any moment.
  bool written = out.open(QIODevice::WriteOnly | QIODevice::Append);
  if (written) {
    const QByteArray bytes = codepage::FromUnicode(line) + "\r\n";
    written = out.write(bytes) == bytes.size();
    if (!out.flush()) written = false;
  }
  if (!written && sink_)
    sink_(QStringLiteral("ERROR: ") + out.errorString() + QStringLiteral(" (file: ") + file + QLatin1Char(')'));
  out.close();
  if (sink_) sink_(line);
  return written;
}

QStringList PlayReport::TodayLines() const {
  QFile in(FileFor(clock_().date()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  QStringList lines;
  // The split leaves an empty piece after the final CR LF; it is dropped, as blank lines are.
  for (QByteArray bytes : in.readAll().split('\n')) {
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (!bytes.isEmpty()) lines << codepage::ToUnicode(bytes);
  }
  return lines;
}
