// The row model: marks, undo, clipboard, drag-move rule, summary line, colours, display names.
#include <gtest/gtest.h>

#include <QFont>

#include "common/testsupport/testsupport.h"
#include "player/playback/playlist_model.h"
#include "player/playback/row_factory.h"

namespace {

// Checks the row model through its public calls on small lists built in memory; only the last test
// works with real sound files. MakeRow fills in just the texts of a row, Fill appends numbered
// rows, and Names reads them back so that an expected order can be written as a list of strings.
// Each test builds its own models, but the clipboard belongs to the class: rows copied in one
// model can be pasted in another.
TVirtualItem MakeRow(const QString& name, const QString& duration = QStringLiteral("03:00")) {
  TVirtualItem row;
  row.text[kTextName] = name;
  row.text[kTextDuration] = duration;
  row.text[kTextPath] = QStringLiteral("/music/") + name + QStringLiteral(".mp3");
  return row;
}

// A Main list of rows named "r0".."r<n-1>".
void Fill(PlaylistModel& model, int n) {
  // The name keeps the row's first position, so after a delete or a move "r4" still tells which
  // record it was.
  for (int i = 0; i < n; ++i) model.AppendRow(MakeRow(QStringLiteral("r%1").arg(i)));
}

QStringList Names(const PlaylistModel& model) {
  QStringList names;
  for (const TVirtualItem& row : model.Rows()) names << row.DisplayName();
  return names;
}

TEST(PlaylistModel, InsertingAtOrBeforeThePlayingRowKeepsTheSameRecordPlaying) {
  struct Case { int insertAt; int playingAfter; };
  // Row 2 of 5 is playing. Inserting at 0 or 2 pushes it to 3, and at 2 the new row takes its very
  // place; inserting at 3 or 5 leaves it at 2. 5 equals the row count, so that case is an append.
  for (const Case c : {Case{0, 3}, Case{2, 3}, Case{3, 2}, Case{5, 2}}) {
    PlaylistModel model(PlaylistModel::Kind::Main);
    Fill(model, 5);
    model.SetPlaying(2);
    model.SetNext(4);
    model.InsertRow(c.insertAt, MakeRow(QStringLiteral("new")));
    EXPECT_EQ(model.PlayingIndex(), c.playingAfter) << "insert at " << c.insertAt;
    EXPECT_EQ(model.Row(model.PlayingIndex()).DisplayName(), QStringLiteral("r2"));
    EXPECT_TRUE(model.Row(model.PlayingIndex()).playing);
    // The next mark is checked by name because its index differs by case: 5 after the first three
    // inserts, still 4 after the append.
    EXPECT_EQ(model.Row(model.NextMark()).DisplayName(), QStringLiteral("r4"));
    EXPECT_EQ(model.rowCount(), 6);
  }
}

TEST(PlaylistModel, MarksTravelWithRowsAndAreRebuiltFromFlags) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  Fill(model, 4);
  model.SetPlaying(1);
  model.SetPlaying(3);  // moves the mark: only one row carries it
  EXPECT_FALSE(model.Row(1).playing);
  // The mark sits on row 3, so removing row 0 must bring its index down to 2.
  model.DeleteRow(0);
  EXPECT_EQ(model.PlayingIndex(), 2);
  // -1 takes the mark off: the index and the flag in the row have to go together.
  model.SetPlaying(-1);
  EXPECT_EQ(model.PlayingIndex(), -1);
  for (const TVirtualItem& row : model.Rows()) EXPECT_FALSE(row.playing);

  // Created before the failing call so that its message is caught here. With no playing row the
  // call returns false, leaves the caller's row as it was and reports exactly one error.
  testsupport::CapturedMessages messages;
  TVirtualItem row = MakeRow(QStringLiteral("untouched"));
  EXPECT_FALSE(model.GetPlayingRow(row));
  EXPECT_EQ(row.DisplayName(), QStringLiteral("untouched"));
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(messages.messages[0].text, QStringLiteral("Range check error. Func: GetHLItem"));
}

TEST(PlaylistModel, UndoKeepsTenSnapshots) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  EXPECT_FALSE(model.Undo());  // depth 0: nothing
  EXPECT_EQ(model.Count(), 0);
  Fill(model, 12);
  // Eleven undoable deletes of the first row.
  for (int i = 0; i < 11; ++i) {
    // The row is selected anew each round, because a delete leaves nothing selected.
    model.SelectOnly(0);
    model.DeleteSelectedWithUndo();
  }
  // Twelve rows less eleven deletes. The snapshots were taken at 12, 11, ... 2 rows; with room for
  // ten, the one of 12 rows is gone and the last undo ends at 11.
  EXPECT_EQ(model.Count(), 1);
  EXPECT_EQ(model.UndoDepth(), 10);
  // Undo returns false once no snapshot is left, which ends the loop, so the counter holds only
  // the steps that restored something.
  int undone = 0;
  while (model.Undo()) ++undone;
  EXPECT_EQ(undone, 10);
  // The oldest snapshot (before the first delete) was dropped: r1 is first.
  EXPECT_EQ(model.Count(), 11);
  EXPECT_EQ(model.Row(0).DisplayName(), QStringLiteral("r1"));
}

TEST(PlaylistModel, DeleteSelectedRemovesEveryRunAndUndoRestoresMarks) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  Fill(model, 8);
  model.SetPlaying(5);
  // Three separate runs, at the start (0-1), in the middle (3) and at the end (6-7). Indices shift
  // as rows go, so a delete that lost track of them would take wrong rows.
  for (int i : {0, 1, 3, 6, 7}) model.SetSelected(i, true);
  model.DeleteSelectedWithUndo();
  EXPECT_EQ(Names(model), (QStringList{"r2", "r4", "r5"}));
  // r5 was playing and two rows before it remain, hence 2.
  EXPECT_EQ(model.PlayingIndex(), 2);
  EXPECT_TRUE(model.SelectedRows().isEmpty());
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.Count(), 8);
  EXPECT_EQ(model.PlayingIndex(), 5);
}

TEST(PlaylistModel, CopyInTempPasteInMainClearsFlags) {
  PlaylistModel temp(PlaylistModel::Kind::Temp);
  PlaylistModel main(PlaylistModel::Kind::Main);
  Fill(temp, 3);
  temp.SetPlaying(1);
  temp.SetNext(2);
  // The copied rows are the playing one and the next one, so both marks would show up in Main if
  // pasting kept them.
  temp.SetSelected(1, true);
  temp.SetSelected(2, true);
  temp.CopySelected();
  ASSERT_EQ(PlaylistModel::Clipboard().size(), 2);

  Fill(main, 3);
  main.SelectOnly(0);
  main.Paste();  // after the first selected row
  // The two rows go in at index 1, in the order they had in the source list.
  EXPECT_EQ(Names(main), (QStringList{"r0", "r1", "r2", "r1", "r2"}));
  for (const TVirtualItem& row : main.Rows()) {
    EXPECT_FALSE(row.playing);
    EXPECT_FALSE(row.next);
  }
  EXPECT_EQ(main.PlayingIndex(), -1);
  // Only the paste counts: the three appends made by Fill took no snapshot.
  EXPECT_EQ(main.UndoDepth(), 1);
  main.ClearSelection();
  main.Paste();  // nothing selected: after the last row
  EXPECT_EQ(main.Count(), 7);
  EXPECT_EQ(main.Row(6).DisplayName(), QStringLiteral("r2"));

  // Pasting does not use up the clipboard, so a third paste still has both rows. An empty list has
  // no row to follow, and they start at 0.
  PlaylistModel empty(PlaylistModel::Kind::Main);
  empty.Paste();
  EXPECT_EQ(Names(empty), (QStringList{"r1", "r2"}));
}

TEST(PlaylistModel, DragMovesTheSelectionKeepingGaps) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  Fill(model, 8);
  model.SetPlaying(3);
  model.SetSelected(1, true);
  model.SetSelected(3, true);  // span 3: rows 1, (2), 3
  // The argument is the new place of the first selected row; the others keep their distance from
  // it, so 1 and 3 become 4 and 6. The unselected rows fill the remaining places in their old
  // order, which puts r6 into the gap at 5.
  ASSERT_TRUE(model.MoveSelection(4));
  EXPECT_EQ(Names(model), (QStringList{"r0", "r2", "r4", "r5", "r1", "r6", "r3", "r7"}));
  EXPECT_EQ(model.SelectedRows(), (QList<int>{4, 6}));
  EXPECT_EQ(model.PlayingIndex(), 6);  // the playing flag moved with its row
  // The selection moved along with its rows, so a second drag needs no new selecting: 4 and 6
  // become 0 and 2.
  ASSERT_TRUE(model.MoveSelection(0));
  EXPECT_EQ(Names(model), (QStringList{"r1", "r0", "r3", "r2", "r4", "r5", "r6", "r7"}));
}

TEST(PlaylistModel, DragThatWouldPassTheEndDoesNothing) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  Fill(model, 6);
  model.SetSelected(0, true);
  model.SetSelected(2, true);  // span 3
  const QStringList before = Names(model);
  EXPECT_FALSE(model.MoveSelection(4));  // 4 + 3 > 6
  EXPECT_EQ(Names(model), before);
  // A refused move must leave the selection as well as the order, so the user can drop again
  // elsewhere.
  EXPECT_EQ(model.SelectedRows(), (QList<int>{0, 2}));
  EXPECT_TRUE(model.MoveSelection(3));  // 3 + 3 = 6 fits: last row lands on the last place
  EXPECT_EQ(Names(model), (QStringList{"r1", "r3", "r4", "r0", "r5", "r2"}));
  model.ClearSelection();
  // Nothing selected means nothing to move, even though the target is a valid row.
  EXPECT_FALSE(model.MoveSelection(1));
}

TEST(PlaylistModel, SummaryLineAndRenumbering) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  EXPECT_EQ(model.SummaryLine(QStringLiteral("Треков")), QStringLiteral(" Треков: 0 [0:00:00]"));
  model.AppendRow(MakeRow(QStringLiteral("a"), QStringLiteral("03:30")));
  model.AppendRow(MakeRow(QStringLiteral("b"), QStringLiteral("??:??")));
  model.AppendRow(MakeRow(QStringLiteral("c"), QStringLiteral("59:45")));
  model.AppendRow(MakeRow(QStringLiteral("d"), QStringLiteral("123:05")));  // longer than 99 min
  int renumbered = 0;
  // Connected after the appends, so the counter shows that one Renumber call emits the signal
  // once.
  QObject::connect(&model, &PlaylistModel::Renumbered, [&] { ++renumbered; });
  // 210 + 3585 + 7385 = 11180 seconds, or 3:06:20. The unknown duration adds nothing to the sum
  // but is counted as a row and puts the "+" behind the total.
  EXPECT_EQ(model.Renumber(QStringLiteral("Треков")), QStringLiteral(" Треков: 4 [3:06:20+]"));
  EXPECT_EQ(renumbered, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model.Row(i).Number(), QString::number(i + 1));
  model.DeleteRow(1);
  // With the unknown row gone the same total stands without the "+".
  EXPECT_EQ(model.SummaryLine(QStringLiteral("Tracks")), QStringLiteral(" Tracks: 3 [3:06:20]"));
}

TEST(PlaylistModel, DurationTextSeconds) {
  struct Case { const char* text; int seconds; };
  // -1 means unknown and differs from a real zero. Unreadable minutes count as 0 while the seconds
  // still count, so "xx:10" gives 10. 9999999:59 still fits an int; 999999999 minutes would be
  // about 60 billion seconds and overflow it.
  for (const Case c : {Case{"03:07", 187}, Case{"??:??", -1}, Case{"", -1}, Case{"00:00", 0},
                       Case{"123:45", 7425}, Case{"xx:10", 10}, Case{"9999999:59", 599999999},
                       Case{"999999999:30", 30}}) {  // too long to be minutes: read as 0
    EXPECT_EQ(DurationTextSeconds(QString::fromUtf8(c.text)), c.seconds) << c.text;
  }
}

TEST(PlaylistModel, RowColoursAndFonts) {
  PlaylistModel model(PlaylistModel::Kind::Main);
  // The case differs from the row names below on purpose: an identifier matches anywhere in the
  // name, whatever its case.
  model.SetIdentifiers(QStringLiteral("Commercial"), QStringLiteral("JINGLE"));
  const QColor ad(1, 2, 3), jingle(4, 5, 6), playing(7, 8, 9);
  model.SetColours(ad, jingle);
  model.SetPlayingColour(playing);
  model.AppendRow(MakeRow(QStringLiteral("Plain")));
  model.AppendRow(MakeRow(QStringLiteral("Big COMMERCIAL")));
  model.AppendRow(MakeRow(QStringLiteral("Station jingle")));
  model.AppendRow(MakeRow(QStringLiteral("commercial jingle")));
  model.SetPlaying(0);
  model.SetNext(1);
  EXPECT_EQ(model.RowColour(0), playing);
  EXPECT_EQ(model.RowColour(1), ad);       // the identifier colour is applied after the mark's
  EXPECT_EQ(model.RowColour(2), jingle);
  EXPECT_EQ(model.RowColour(3), jingle);   // both identifiers: drawn as a jingle
  const QFont playingFont = model.data(model.index(0, 2), Qt::FontRole).value<QFont>();
  EXPECT_TRUE(playingFont.bold());
  EXPECT_FALSE(playingFont.underline());
  const QFont nextFont = model.data(model.index(1, 2), Qt::FontRole).value<QFont>();
  EXPECT_TRUE(nextFont.underline());
  // A row with neither mark returns an invalid value, which leaves the view its default font.
  EXPECT_FALSE(model.data(model.index(2, 2), Qt::FontRole).isValid());
  model.SetIdentifiers(QString(), QString());  // empty identifiers never match
  EXPECT_FALSE(model.RowColour(2).isValid());
}

TEST(PlaylistModel, ColumnsOfTheThreeLists) {
  PlaylistModel main(PlaylistModel::Kind::Main);
  PlaylistModel temp(PlaylistModel::Kind::Temp);
  PlaylistModel find(PlaylistModel::Kind::FindResults);
  EXPECT_EQ(main.columnCount(), 5);
  EXPECT_EQ(main.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(temp.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Исполнитель"));
  EXPECT_EQ(find.columnCount(), 4);
  EXPECT_EQ(find.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("FileName"));
  TVirtualItem row = MakeRow(QStringLiteral("x"));
  row.imageIndex = kImageBlockWaiting;
  main.AppendRow(row);
  // The icon number travels under a role of its own, apart from the text of the cell.
  EXPECT_EQ(main.data(main.index(0, 0), PlaylistModel::kImageIndexRole).toInt(), kImageBlockWaiting);
  EXPECT_EQ(main.data(main.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("x"));
}

TEST(RowDisplayName, TagRule) {
  struct Case { const char* artist; const char* title; const char* expected; };
  // Tags are trimmed and joined with " - "; one alone stands without the dash, and with none the
  // file name less its last extension is used. A leading "~" is dropped and the artist, cut to 30
  // characters and trimmed, is put straight before the title. A bare "~" with no title counts as
  // no tags.
  const Case cases[] = {
      {"Artist", "Title", "Artist - Title"},
      {"  Artist\t", " Title \n", "Artist - Title"},
      {"", "Title", "Title"},
      {"Artist", "", "Artist"},
      {"", "", "song.live"},
      {"~Morning show: ", "News", "Morning show:News"},
      {"~123456789012345678901234567890XYZ", "T", "123456789012345678901234567890T"},
      {"~", "", "song.live"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowDisplayName(QString::fromUtf8(c.artist), QString::fromUtf8(c.title),
                             QStringLiteral("/m/song.live.mp3")),
              QString::fromUtf8(c.expected))
        << c.artist << " / " << c.title;
  }
  // Cut at the first NUL.
  EXPECT_EQ(RowDisplayName(QStringLiteral("Art") + QChar(0) + QStringLiteral("junk"), QStringLiteral("T"),
                           QStringLiteral("/x.mp3")),
            QStringLiteral("Art - T"));
  // A playlist row keeps the extension, unlike a track named after its file.
  EXPECT_EQ(PlaylistRowName(QStringLiteral("/lists/Morning.m3u")), QStringLiteral("PLAYLIST  Morning.m3u"));
}

TEST(RowFactory, RowsFromFilesTagsAndPlaylists) {
  VALMORA_REQUIRE_TOOL("lame");
  testsupport::TempStation station;
  const QString wav = station.Path(QStringLiteral("Temp/tone.wav"));
  ASSERT_TRUE(testsupport::WriteWav(wav, testsupport::MakeTone({{1.5, 440, 0.3}}, 44100, 2), 44100, 2));
  const QString mp3 = station.Path(QStringLiteral("Temp/Песня.mp3"));
  // Only the ID3v1 tag is written, so the name expected below can come from no other tag. The
  // Cyrillic file name also has to survive the encoder's command line and the tag reader.
  ASSERT_TRUE(testsupport::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--id3v1-only"),
      QStringLiteral("--ta"), QStringLiteral("Lena Vale"), QStringLiteral("--tt"), QStringLiteral("Harbour Lights"), wav, mp3}));
  const TVirtualItem row = MakeFileRow(mp3, kImageBlockWaiting);
  EXPECT_EQ(row.DisplayName(), QStringLiteral("Lena Vale - Harbour Lights"));
  // The tone lasts 1.5 seconds; the text shows whole seconds, not rounded up to 00:02.
  EXPECT_EQ(row.Duration(), QStringLiteral("00:01"));
  EXPECT_EQ(row.Path(), mp3);
  EXPECT_EQ(row.imageIndex, kImageBlockWaiting);
  // Without a tag: the file name; without a file: "??:??".
  EXPECT_EQ(MakeFileRow(wav).DisplayName(), QStringLiteral("tone"));
  // A file that is not there still gives a usable row, named after its path.
  const TVirtualItem missing = MakeFileRow(station.Path(QStringLiteral("Temp/gone.mp3")));
  EXPECT_EQ(missing.DisplayName(), QStringLiteral("gone"));
  EXPECT_EQ(missing.Duration(), QStringLiteral("??:??"));
}

}  // namespace
