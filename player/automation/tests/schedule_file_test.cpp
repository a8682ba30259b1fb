// The schedule's ".sdl" file and the jingles' ".lst" file: byte layout, code page, fired signs,
// damaged files, failed saves.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "common/util/codepage.h"
#include "player/automation/jingle_bank.h"
#include "player/automation/schedule_event.h"
#include "player/automation/schedule_list.h"

namespace {

class StationFiles : public ::testing::Test {
 protected:
  void TearDown() override { codepage::Select("UTF-8"); }
  testsupport::TempStation station_;
};

ScheduleEvent Event(double when, const QString& target) {
  ScheduleEvent e;
  e.when = when;
  e.target = target;
  return e;
}

// A record as the Windows player leaves it: Delphi's short string with stale bytes after the
// text, booleans 1 and 0, CP1251 text.
QByteArray WindowsRecord(double when, bool useDate, bool immediate, bool aboveAir, const QByteArray& cp1251,
                         int32_t level, const char* days) {
  QByteArray r(278, '\xCC');
  std::memcpy(r.data(), &when, 8);
  r[8] = useDate;
  r[9] = immediate;
  r[10] = aboveAir;
  r[11] = static_cast<char>(cp1251.size());
  std::memcpy(r.data() + 12, cp1251.constData(), static_cast<size_t>(cp1251.size()));
  std::memcpy(r.data() + 267, &level, 4);
  std::memcpy(r.data() + 271, days, 7);
  return r;
}

}  // namespace

TEST_F(StationFiles, WindowsScheduleLoadsUnchangedAndSavesTheSameFields) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  // "Реклама.mp3" in CP1251, a fired daily event and an armed dated one, and a cut last record.
  const QByteArray name = codepage::FromUnicode(QStringLiteral("D:\\Эфир\\Реклама.mp3"));
  QByteArray file = WindowsRecord(-46000.5, false, true, true, name, 30, "0100010") +
                    WindowsRecord(46001.25, true, false, false, "stop", 100, "0000000");
  file += QByteArray(100, 'x');
  const QString path = station_.Path("Presets/Schedule/Win.sdl");
  ASSERT_TRUE(WriteFileAtomic(path, file));

  ScheduleList list;
  ASSERT_TRUE(list.Load(path));
  ASSERT_EQ(list.Count(), 2);
  const ScheduleEvent& a = list.At(0);
  EXPECT_TRUE(a.Fired());
  EXPECT_DOUBLE_EQ(a.Time(), 46000.5);
  EXPECT_FALSE(a.useDate);
  EXPECT_TRUE(a.immediate);
  EXPECT_TRUE(a.aboveAir);
  EXPECT_EQ(a.target, QStringLiteral("D:\\Эфир\\Реклама.mp3"));
  EXPECT_EQ(a.level, 30);
  EXPECT_TRUE(a.RunsOn(1));
  EXPECT_TRUE(a.RunsOn(5));
  EXPECT_FALSE(a.RunsOn(0));
  EXPECT_EQ(list.At(1).target, "stop");
  EXPECT_TRUE(list.At(1).useDate);

  // Saved again: the same fields byte for byte (the stale bytes after the text become zero).
  const QString again = station_.Path("Presets/Schedule/Again.sdl");
  ASSERT_TRUE(list.Save(again));
  QByteArray saved;
  ASSERT_TRUE(ReadWholeFile(again, saved));
  ASSERT_EQ(saved.size(), 2 * 278);
  for (int r = 0; r < 2; ++r) {
    const QByteArray mine = saved.mid(r * 278, 278), theirs = file.mid(r * 278, 278);
    const int length = static_cast<uint8_t>(theirs[11]);
    EXPECT_EQ(mine.left(12 + length), theirs.left(12 + length)) << r;
    EXPECT_EQ(mine.mid(12 + length, 255 - length), QByteArray(255 - length, '\0')) << r;
    EXPECT_EQ(mine.mid(267), theirs.mid(267)) << r;
  }
}

TEST_F(StationFiles, TargetIsCutOnACharacterBoundary) {
  // 200 two-byte characters in UTF-8: 255 bytes hold 127 of them, never half of the 128th.
  ScheduleEvent e = Event(46000, QString(200, QChar(0x0416)));
  const QByteArray record = e.ToRecord();
  ASSERT_EQ(record.size(), ScheduleEvent::kRecordSize);
  EXPECT_EQ(static_cast<uint8_t>(record[11]), 254);
  EXPECT_EQ(ScheduleEvent::FromRecord(record.constData()).target, QString(127, QChar(0x0416)));
}

TEST_F(StationFiles, ArbitraryBytesGiveEventsNeverACrash) {
  // A length byte of 255, NaN as the date, booleans other than 0 / 1.
  QByteArray bytes(278 * 3 + 5, '\xFF');
  const QList<ScheduleEvent> events = ScheduleFromBytes(bytes);
  ASSERT_EQ(events.size(), 3);
  EXPECT_EQ(events[0].when, 0);  // not a number: a date that never comes
  EXPECT_TRUE(events[0].useDate);
  EXPECT_FALSE(events[0].target.isEmpty());
}

TEST_F(StationFiles, MissingScheduleGivesAnEmptyList) {
  ScheduleList list;
  list.Append(Event(46000, "next"));
  EXPECT_TRUE(list.Load(station_.Path("Presets/Schedule/None.sdl")));
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(StationFiles, FailedSavesKeepTheOldFile) {
  const QString sdl = station_.Path("Presets/Schedule/Old.sdl");
  const QString lst = station_.Path("Presets/Old.lst");
  ASSERT_TRUE(SaveScheduleFile(sdl, {Event(46000, "stop")}));
  ASSERT_TRUE(SaveJingleList(lst, {"a.mp3"}));
  QFile(sdl).setPermissions(QFileDevice::ReadOwner);
  QFile(lst).setPermissions(QFileDevice::ReadOwner);
  QString error;
  EXPECT_FALSE(SaveScheduleFile(sdl, {Event(46000, "next"), Event(46001, "prev")}, &error));
  EXPECT_FALSE(error.isEmpty());
  error.clear();
  EXPECT_FALSE(SaveJingleList(lst, {"b.mp3"}, &error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(LoadScheduleFile(sdl).size(), 1);
  EXPECT_EQ(LoadScheduleFile(sdl)[0].target, "stop");
  std::array<QString, kJingleSlotCount> rows;
  ASSERT_TRUE(LoadJingleList(lst, rows));
  EXPECT_EQ(rows[0], "a.mp3");
}

TEST_F(StationFiles, JingleListRoundTripInTheStationCodePage) {
  ASSERT_TRUE(codepage::Select("CP1251"));
  std::array<QString, kJingleSlotCount> rows;
  rows[0] = QStringLiteral("/air/Позывной.mp3");
  rows[4] = QStringLiteral("Jingles\\five.wav");
  rows[8] = QStringLiteral("/air/nine.ogg");
  const QString path = station_.Path("Presets/All.lst");
  ASSERT_TRUE(SaveJingleList(path, rows));
  QByteArray bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, codepage::FromUnicode(rows[0]) + "\r\n\r\n\r\n\r\n" + "Jingles\\five.wav\r\n\r\n\r\n\r\n/air/nine.ogg\r\n");
  std::array<QString, kJingleSlotCount> back;
  ASSERT_TRUE(LoadJingleList(path, back));
  EXPECT_EQ(back, rows);

  // A hand-made list: LF only, three lines, one extra past the ninth is ignored elsewhere.
  const std::array<QString, kJingleSlotCount> short_ = JingleListFromBytes("a\nb\n\nd");
  EXPECT_EQ(short_[0], "a");
  EXPECT_EQ(short_[3], "d");
  EXPECT_TRUE(short_[8].isEmpty());
  EXPECT_EQ(JingleListFromBytes(QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"))[8], "9");
}

TEST_F(StationFiles, SortingByColumnsReversesOnEveryClick) {
  ScheduleList list;
  ScheduleEvent a = Event(46000.75, "b.mp3"), b = Event(46001.25, "A.mp3"), c = Event(46000.25, "c.mp3");
  a.level = 50, b.level = 10, c.level = 90;
  for (const ScheduleEvent& e : {a, b, c}) list.Append(e);
  ScheduleTableModel model(list);
  auto targets = [&] {
    QStringList t;
    for (const ScheduleEvent& e : list.Events()) t << e.target;
    return t;
  };
  model.HeaderClicked(static_cast<int>(ScheduleColumn::Filename));
  EXPECT_EQ(targets(), (QStringList{"A.mp3", "b.mp3", "c.mp3"}));  // without regard to case
  model.HeaderClicked(static_cast<int>(ScheduleColumn::Time));
  EXPECT_EQ(targets(), (QStringList{"b.mp3", "A.mp3", "c.mp3"}));  // descending: 18:00, then two at 06:00 kept
  model.HeaderClicked(static_cast<int>(ScheduleColumn::Date));
  EXPECT_EQ(targets(), (QStringList{"b.mp3", "c.mp3", "A.mp3"}));  // ascending by whole days, stable
  model.HeaderClicked(static_cast<int>(ScheduleColumn::Mute));
  EXPECT_EQ(targets(), (QStringList{"c.mp3", "b.mp3", "A.mp3"}));
}

TEST(ScheduleTimeFormat, LongTimeWithoutTheZoneName) {
  // The long formats of these locales end in the zone ("t"); the list shows the time alone.
  const struct {
    QLocale locale;
    const char* text;
  } cases[] = {
      {QLocale::c(), "07:30:05"},
      {QLocale(QLocale::Russian, QLocale::Russia), "07:30:05"},
      {QLocale(QLocale::German, QLocale::Germany), "07:30:05"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "7:30:05 AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_TRUE(c.locale.timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')));
    EXPECT_EQ(c.locale.toString(QTime(7, 30, 5), ScheduleTimeFormat(c.locale)), QString::fromUtf8(c.text));
  }
}

TEST_F(StationFiles, CellsShowFiredEventsAsArmed) {
  ScheduleEvent e = Event(-46000.5, "x.mp3");
  e.useDate = false;
  e.aboveAir = true;
  e.level = 30;
  EXPECT_EQ(ScheduleCellText(e, 0), "---");
  EXPECT_EQ(ScheduleCellText(e, 1), QLocale::system().toString(QTime(12, 0), ScheduleTimeFormat(QLocale::system())));
  EXPECT_FALSE(ScheduleCellText(e, 1).contains(LocalFromOleDate(46000.5).timeZoneAbbreviation()));  // no "UTC"
  EXPECT_EQ(ScheduleCellText(e, 3), "+");
  EXPECT_EQ(ScheduleCellText(e, 4), "30");
  e.aboveAir = false;
  EXPECT_EQ(ScheduleCellText(e, 4), " ");
}
