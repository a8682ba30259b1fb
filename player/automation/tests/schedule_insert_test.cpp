// Scheduled inserts into Main on the offline device: block rows, the switch, the next-row mark,
// a block extended while its last row is on air, nothing to insert.
#include <QDir>
#include <QFile>

#include "player/automation/schedule_insert.h"
#include "player/automation/tests/air_fixture.h"

using scheduletest::AirTest;

namespace {

class ScheduleInsert : public AirTest {
 protected:
  QString Playlist(const QString& name, const QStringList& files) {
    QByteArray text = "#EXTM3U\r\n";
    for (const QString& f : files) text += "#EXTINF:1," + QFileInfo(f).baseName().toUtf8() + "\r\n" + f.toUtf8() + "\r\n";
    const QString path = station_.Path("Temp/" + name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return path;
  }
  QStringList Rows() const {
    QStringList rows;
    for (const TVirtualItem& r : main_.Rows())
      rows << QFileInfo(r.Path()).baseName() + (r.imageIndex ? QStringLiteral("/%1").arg(r.imageIndex) : QString());
    return rows;
  }
  QString OnAir() const { return main_.PlayingIndex() >= 0 ? QFileInfo(main_.Row(main_.PlayingIndex()).Path()).baseName() : QString(); }
};

}  // namespace

TEST_F(ScheduleInsert, NewInsertReplacesEarlierBlockRowsButNeverTheRowOnAir) {
  Add(Tone("a", 1.0, 440));
  Add(Tone("b", 5.0, 550));
  PlayRow(0);
  Advance(100);
  const QString list = Playlist("BLOCK.M3U", {Tone("p1", 2.0, 660), Tone("p2", 2.0, 770)});  // any case
  actions_->Insert(list, false);
  EXPECT_EQ(Rows(), (QStringList{"a", "p1/24", "p2/24", "b"}));
  EXPECT_EQ(OnAir(), "a");  // not immediate: after the track on air
  Advance(1500);
  ASSERT_EQ(OnAir(), "p1");
  EXPECT_EQ(Rows(), (QStringList{"a", "p1/25", "p2/24", "b"}));
  actions_->Insert(Tone("x", 1.0, 880), false);
  EXPECT_EQ(Rows(), (QStringList{"a", "p1/25", "x/24", "b"}));
  EXPECT_EQ(OnAir(), "p1");
}

TEST_F(ScheduleInsert, ImmediateInsertStartsTheInsertedRowEvenWithANextRowMark) {
  for (const char* name : {"a", "b", "c"}) Add(Tone(name, 5.0, 440));
  PlayRow(0);
  Advance(200);
  main_.SelectOnly(2);
  sequencer_->MarkSelectedAsNext();
  actions_->Insert(Tone("now", 3.0, 660), true);
  EXPECT_EQ(OnAir(), "now");
  EXPECT_EQ(Rows(), (QStringList{"a", "now/25", "b", "c"}));
}

TEST_F(ScheduleInsert, InsertDuringTheLastBlockRowExtendsTheBlock) {
  Add(Tone("a", 5.0, 440));
  Add(Tone("z", 5.0, 440));
  PlayRow(0);
  Advance(100);
  actions_->Insert(Tone("x", 1.0, 660), true);
  ASSERT_EQ(OnAir(), "x");
  ASSERT_TRUE(sequencer_->BlockEnding());  // x is the block's last row
  actions_->Insert(Tone("y", 1.0, 770), false);
  Advance(1200);
  ASSERT_EQ(OnAir(), "y");
  EXPECT_EQ(Rows(), (QStringList{"a", "x/25", "y/25", "z"}));  // y plays as a block row
  Advance(1200);
  EXPECT_EQ(OnAir(), "z");
  EXPECT_EQ(Rows(), (QStringList{"a", "z"}));  // the played block is gone
}

TEST_F(ScheduleInsert, NothingToInsertLeavesThePlaylistAndTheAirAlone) {
  Add(Tone("a", 5.0, 440));
  Add(Tone("b", 5.0, 440));
  PlayRow(0);
  Advance(100);
  QDir().mkpath(station_.Path("Temp/folder.m3u"));
  const QStringList targets = {station_.Path("Temp/missing.mp3"), Playlist("empty.m3u", {}),
                               station_.Path("Temp/folder.m3u"), station_.Path("Temp/gone.m3u"), QString()};
  for (const QString& target : targets) {
    actions_->Insert(target, true);
    EXPECT_EQ(Rows(), (QStringList{"a", "b"})) << target.toStdString();
    EXPECT_EQ(OnAir(), "a");
  }
  EXPECT_EQ(hooks_.report.filter("[Schedule] nothing inserted").size(), targets.size());
}

TEST_F(ScheduleInsert, InsertIntoAnIdlePlaylistStartsIt) {
  Add(Tone("a", 5.0, 440));
  actions_->Insert(Tone("first", 2.0, 660), false);
  EXPECT_EQ(Rows(), (QStringList{"first/25", "a"}));
  EXPECT_EQ(OnAir(), "first");
}

TEST_F(ScheduleInsert, InsertWhileTheTrackOnAirHasNoRowPlaysAfterThatTrack) {
  // Main replaced while a track plays (a playlist sent from the generator or loaded from outside):
  // the track plays on without a row. An insert then goes first, and plays when the track ends,
  // whether or not the new list's first row was marked to follow the track.
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "first row marked" : "no mark");
    main_.Clear();
    Add(Tone("a", 1.0, 440));
    PlayRow(0);
    Advance(100);
    main_.Clear();
    Add(Tone("n1", 3.0, 550));
    Add(Tone("n2", 3.0, 550));
    if (marked) main_.SetNext(0);
    actions_->Insert(Tone("x", 1.0, 660), false);
    EXPECT_EQ(Rows(), (QStringList{"x/24", "n1", "n2"}));
    EXPECT_EQ(OnAir(), "");
    Advance(1200);
    EXPECT_EQ(OnAir(), "x");
    Advance(1200);
    EXPECT_EQ(OnAir(), "n1");
    EXPECT_EQ(Rows(), (QStringList{"n1", "n2"}));
    sequencer_->Stop();
    Advance(200);
  }
}
