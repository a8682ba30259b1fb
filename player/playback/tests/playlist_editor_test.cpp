// The editing commands over the two lists: adding files and folders, drops, clipboard and undo,
// shuffling, sorting, searching, cleaning, the files behind the rows, and the playlist files with
// the title and the recent list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "player/playback/playlist_editor.h"
#include "player/playback/tests/editing_test_support.h"

namespace {

using namespace editing_test;

// Runs the editor over two real lists. host_ stands in for the window: it supplies the dialog
// answers and records progress, title and summary. messages_ catches the message boxes and gives
// their answer, so no test waits for a user.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The clipboard is cleared through a static call and belongs to no single list, so rows copied
    // by an earlier test would otherwise still be there.
    PlaylistModel::ClearClipboard();
    // The line-input row takes its path from this folder, as the cleaning test shows with
    // "line.in".
    editor_.SetProgramFolder(station_.Folder());
  }
  QString Path(const QString& relative) const { return station_.Path(relative); }
  // Rows named after their file, for checking orders.
  void Fill(PlaylistModel& list, const QStringList& names) {
    for (const QString& n : names) list.AppendRow(Row(n, "/music/" + n + ".mp3"));
    list.Renumber("Треков");
  }
  // One "caption: text" string per message, so a test can check the number, order and wording in a
  // single comparison.
  QStringList MessageTexts() const {
    QStringList texts;
    for (const auto& m : messages_.messages) texts << m.caption + ": " + m.text;
    return texts;
  }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  PlaylistModel main_{PlaylistModel::Kind::Main};
  PlaylistModel temp_{PlaylistModel::Kind::Temp};
  FakeHost host_;
  // Holds on to both lists and the host, so they are declared first: members are built in order of
  // declaration and destroyed in reverse.
  PlaylistEditor editor_{main_, temp_, &host_};
};

TEST_F(EditorTest, AddFileAtAFixedIndexKeepsTheOrderOfARun) {
  WriteTaggedWav(Path("in/a.wav"), 1.0, "Band", "One");
  WriteTaggedWav(Path("in/b.wav"), 1.0, "", "Tune");
  Fill(main_, {"x", "y"});
  // Each added file moves a fixed index on by one, so three files take it from 1 to 4 and land in
  // the order they were added, between "x" and "y".
  editor_.SetInsertionIndex(1);
  editor_.AddFile(Path("in/a.wav"));
  editor_.AddFile(Path("in/b.wav"));
  editor_.AddFile(Path("in/missing.mp3"));
  EXPECT_EQ(editor_.InsertionIndex(), 4);
  // The name is "artist - title" when both tags are there, the title alone when the artist is
  // empty, and the bare file name when the file cannot be read.
  EXPECT_EQ(Names(main_), (QStringList{"x", "Band - One", "Tune", "missing", "y"}));
  EXPECT_EQ(main_.Row(1).Duration(), "00:01");
  EXPECT_EQ(main_.Row(3).Duration(), "??:??");
  // With -1 there is no fixed place and the row goes to the end, here index 5 after five rows.
  editor_.SetInsertionIndex(-1);
  editor_.AddFile(Path("in/a.wav"), kImageBlockWaiting);
  EXPECT_EQ(main_.Row(5).imageIndex, kImageBlockWaiting);
}

TEST_F(EditorTest, AddDirScansEveryFolderOnceAndShowsItsProgress) {
  WriteTaggedWav(Path("tree/a.wav"), 0.2);
  WriteTaggedWav(Path("tree/sub/b.wav"), 0.2);
  WriteTaggedWav(Path("tree/sub/deeper/c.wav"), 0.2);
  WriteFile(Path("tree/notes.txt"), "not audio");
  WriteFile(Path("tree/list.m3u"), "#EXTM3U\r\n");
  // A link back up the tree must not make the scan run for ever.
  ASSERT_TRUE(QFile::link(Path("tree"), Path("tree/sub/loop")));
  editor_.AddFolder();  // cancelled folder dialog: nothing
  EXPECT_TRUE(main_.IsEmpty());

  host_.folderChoices = {Path("tree")};
  editor_.AddFolder();
  const QStringList added = Paths(main_);
  // Compared as sets, because the order in which the folders are scanned is not part of the check.
  // The text file and the playlist in the tree must not become rows.
  EXPECT_EQ(QSet<QString>(added.begin(), added.end()),
            (QSet<QString>{Path("tree/a.wav"), Path("tree/sub/b.wav"), Path("tree/sub/deeper/c.wav")}));
  EXPECT_EQ(host_.progressCaptions, QStringList{"Please wait..."});
  EXPECT_FALSE(host_.progressVisible);
  // Three files give i × 100 / 2 for i = 0, 1, 2, so the last file puts the bar at 100.
  EXPECT_EQ(host_.positions, (QList<int>{0, 50, 100}));
  EXPECT_TRUE(host_.details.contains(QDir::toNativeSeparators(Path("tree/sub/deeper"))));
  EXPECT_EQ(main_.Row(2).Number(), "3");
  // Each file lasts 0.2 seconds, which adds no whole second to the total.
  EXPECT_EQ(host_.summary, " Треков: 3 [0:00:00]");
}

TEST_F(EditorTest, EscapeStopsAddDirAndAFolderWithOneFileReachesTheEnd) {
  for (int i = 0; i < 6; ++i) WriteTaggedWav(Path(QString("many/%1.wav").arg(i)), 0.1);
  host_.cancelAfterSteps = 3;  // the folder line, then two files
  EXPECT_FALSE(editor_.AddDir(main_, Path("many")));
  // The rows added before the cancel stay in the list; stopping does not take them back.
  EXPECT_EQ(main_.Count(), 2);

  // Cancelled while scanning: nothing is added.
  host_.cancelAfterSteps = 1;
  PlaylistModel other(PlaylistModel::Kind::Temp);
  EXPECT_FALSE(editor_.AddDir(other, Path("many")));
  EXPECT_TRUE(other.IsEmpty());

  WriteTaggedWav(Path("one/only.wav"), 0.1);
  // A negative value switches the cancelling off again.
  host_.cancelAfterSteps = -1;
  host_.positions.clear();
  EXPECT_TRUE(editor_.AddDir(other, Path("one")));
  EXPECT_EQ(host_.positions, QList<int>{0});  // i × 100 / 1 with i = 0
  EXPECT_EQ(other.Count(), 1);
}

TEST_F(EditorTest, BrowserDropInsertsBeforeTheRowInBrowserOrder) {
  WriteTaggedWav(Path("b/one.wav"), 0.2);
  WriteTaggedWav(Path("b/dir/two.wav"), 0.2);
  WriteTaggedWav(Path("b/three.wav"), 0.2);
  // The upper-case extension must still be recognised as a playlist, and its one entry of 90
  // seconds gives the row's time of 01:30.
  WriteFile(Path("b/set.M3U"), "#EXTM3U\r\n#EXTINF:90,x\r\n/x.mp3\r\n");
  WriteFile(Path("b/readme.txt"), "skip me");
  // An empty file, yet it becomes a row: it is recognised by its name, whatever the case, and not
  // by its content.
  WriteFile(Path("b/LINE.IN"), "");
  Fill(main_, {"first", "second"});
  editor_.DropFromBrowser(main_, 1,
                          {Path("b/one.wav"), Path("b/dir"), Path("b/readme.txt"), Path("b/set.M3U"),
                           Path("b/LINE.IN"), Path("b/three.wav")});
  // The folder is replaced by its audio file at its own place in the order, and the text file is
  // skipped without leaving a gap.
  EXPECT_EQ(Names(main_), (QStringList{"first", "one", "two", "PLAYLIST  set.M3U", "LINE", "three", "second"}));
  EXPECT_EQ(main_.Row(3).Duration(), "01:30");
  // "second" was row 1 and five rows went in before it, so it is now row 6.
  EXPECT_EQ(main_.FocusedRow(), 6);  // the row under the drop point, which moved down
  // The drop works with an insertion place of its own, which must not stay set, or files added
  // later would land in the middle of the list.
  EXPECT_EQ(editor_.InsertionIndex(), -1);
  // The list is locked once for the whole drop, not once per file.
  EXPECT_EQ(host_.locks, 1);
  EXPECT_EQ(main_.Row(6).Number(), "7");

  // Dropped below the last row, and from the desktop: at the end of the list.
  editor_.DropFromBrowser(main_, -1, {Path("b/one.wav")});
  editor_.DropFromDesktop({Path("b/three.wav"), Path("b/readme.txt")});
  EXPECT_EQ(Names(main_).mid(7), (QStringList{"one", "three"}));
}

TEST_F(EditorTest, UndoAfterEditsLeavesNoRowPlaying) {
  Fill(main_, {"a", "b", "c", "d"});
  // The mark is on "b". It has to follow that row through the delete, cut and paste below, until
  // the first undo drops it.
  main_.SetPlaying(1);
  main_.SelectOnly(2);
  editor_.Delete();
  EXPECT_EQ(Names(main_), (QStringList{"a", "b", "d"}));
  EXPECT_TRUE(main_.IsSelected(2));  // the row now at the deleted row's index
  EXPECT_EQ(host_.tagRefreshes, 1);

  main_.SelectOnly(0);
  editor_.Cut();
  main_.SelectOnly(1);
  editor_.Paste();  // after the selected row
  EXPECT_EQ(Names(main_), (QStringList{"b", "d", "a"}));
  EXPECT_EQ(main_.Row(2).Number(), "3");
  // "b" moved from index 1 to 0 when "a" was cut, and the mark moved with it.
  EXPECT_EQ(main_.PlayingIndex(), 0);

  editor_.Undo();  // before the paste
  EXPECT_EQ(Names(main_), (QStringList{"b", "d"}));
  EXPECT_EQ(main_.PlayingIndex(), -1);
  // The playing state is held twice, as the list's index and as a flag in each row, so an undo has
  // to clear both.
  for (const TVirtualItem& row : main_.Rows()) EXPECT_FALSE(row.playing);
  // These two take back the cut and then the delete: each command saved exactly one step.
  editor_.Undo();
  editor_.Undo();
  EXPECT_EQ(Names(main_), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(main_.PlayingIndex(), -1);
  editor_.Undo();  // nothing left: nothing happens
  EXPECT_EQ(main_.Count(), 4);

  // Clearing the whole list saves a step as well, so a single undo brings all four rows back.
  editor_.DeleteAll();
  EXPECT_TRUE(main_.IsEmpty());
  editor_.Undo();
  EXPECT_EQ(main_.Count(), 4);
}

TEST_F(EditorTest, EditCommandsFollowTheFocusAndTheActiveList) {
  Fill(main_, {"a"});
  struct Case {
    FocusedControl focus;
    bool active, selected, clipboard;
    EditCommandsEnabled want;
  };
  using F = FocusedControl;
  // The third and fourth cases differ only in whether the list is active, and that alone turns two
  // commands off. The last case has a selection and a full clipboard, yet with the focus in the
  // file browser nothing is enabled.
  const QList<Case> cases = {
      {F::TextField, false, false, false, {true, true, true, true, false, false}},
      {F::PlaylistView, true, false, false, {false, false, false, false, true, false}},
      {F::PlaylistView, true, true, true, {true, true, true, true, true, false}},
      {F::PlaylistView, false, true, true, {true, true, false, true, false, false}},
      {F::FileBrowser, true, true, true, {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty clipboard and one selected row. Copying needs the selection,
    // so the row is copied first and deselected afterwards.
    PlaylistModel::ClearClipboard();
    main_.SelectOnly(0);
    if (c.clipboard) main_.CopySelected();
    if (!c.selected) main_.ClearSelection();
    const EditCommandsEnabled e = EditCommandsEnabling(c.focus, c.active, main_);
    EXPECT_EQ((QList<bool>{e.cut, e.copy, e.paste, e.remove, e.removeAll, e.undo}),
              (QList<bool>{c.want.cut, c.want.copy, c.want.paste, c.want.remove, c.want.removeAll, c.want.undo}))
        << static_cast<int>(c.focus) << c.active << c.selected << c.clipboard;
  }
  // Undo depends on there being a saved step, not on the focus or the active list: it is enabled
  // here with the focus elsewhere and the list inactive.
  main_.SaveUndo();
  EXPECT_TRUE(EditCommandsEnabling(F::Other, false, main_).undo);
}

TEST_F(EditorTest, RandomizeIsAPermutationThatKeepsTheMarksOnTheirRows) {
  Fill(main_, {"a", "b", "c", "d", "e", "f", "g", "h"});
  main_.SetPlaying(2);
  main_.SetNext(5);
  // Given a fixed number, so the check below that the order changed does not hang on chance: one
  // of the 40320 possible orders is the original one.
  editor_.Randomize(12345);
  QStringList sorted = Names(main_);
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_NE(Names(main_), sorted);
  // The marks were set by index, 2 for "c" and 5 for "f", and must be found on the same rows
  // wherever these went.
  EXPECT_EQ(main_.Row(main_.PlayingIndex()).DisplayName(), "c");
  EXPECT_EQ(main_.Row(main_.NextMark()).DisplayName(), "f");
  EXPECT_EQ(main_.Row(0).Number(), "1");
  editor_.Undo();
  // The rows were filled in alphabetical order, so the sorted names are also the order before the
  // shuffle.
  EXPECT_EQ(Names(main_), sorted);
  editor_.Randomize();  // an empty or any list: no crash
  temp_.Clear();
  // Makes the empty Temp list the target of the next shuffle.
  editor_.SetMainActive(false);
  editor_.Randomize();
  EXPECT_TRUE(temp_.IsEmpty());
}

TEST_F(EditorTest, ColumnClicksSortByTheirTextAndFlipTheDirection) {
  main_.AppendRow(Row("beta", "/z/2.mp3", "10:00"));
  main_.AppendRow(Row("Alpha", "/y/3.mp3", "02:00"));
  main_.AppendRow(Row("gamma", "/x/1.mp3", "03:00"));
  main_.SetPlaying(0);
  // While sorting is not allowed, a column click must change neither the order nor the undo steps;
  // the depth checked at the end counts on this.
  editor_.SortByColumn(2);  // AllowSort is off
  EXPECT_EQ(Names(main_), (QStringList{"beta", "Alpha", "gamma"}));

  editor_.SetAllowSort(true);
  struct Step { int column; QStringList names; };
  // The direction flips with each click even when the column changes: ascending, descending,
  // ascending, descending. That is why the first click on the path column already sorts downwards.
  const QList<Step> steps = {
      {0, {"Alpha", "beta", "gamma"}},  // columns 0..2: the display name, ascending first
      {1, {"gamma", "beta", "Alpha"}},  // then descending
      {3, {"Alpha", "gamma", "beta"}},  // durations compare as text: "02:00" < "03:00" < "10:00"
      {4, {"beta", "Alpha", "gamma"}},  // descending by path
  };
  for (const Step& s : steps) {
    editor_.SortByColumn(s.column);
    EXPECT_EQ(Names(main_), s.names) << s.column;
  }
  // "beta" was playing at the start and still carries the mark after four sorts.
  EXPECT_EQ(main_.Row(main_.PlayingIndex()).DisplayName(), "beta");
  EXPECT_EQ(main_.Row(0).Number(), "1");
  // One step per sort that was carried out, none for the refused click.
  EXPECT_EQ(main_.UndoDepth(), 4);
}

TEST_F(EditorTest, FindWalksDownThroughNumberNameDurationAndPathThenStartsAgain) {
  main_.AppendRow(Row("Morning Show", "/air/show.mp3", "12:34"));
  main_.AppendRow(Row("News", "/air/NEWS.mp3", "02:00"));
  main_.AppendRow(Row("Song", "/air/song.mp3", "03:12"));
  main_.Renumber("Треков");
  editor_.SetProgramCaption("Valmora");
  // The first search starts at the top row. A hit selects and focuses its row, and the next search
  // goes on below it.
  EXPECT_TRUE(editor_.FindNext("news"));  // the name, any case
  EXPECT_EQ(main_.SelectedRows(), QList<int>{1});
  EXPECT_EQ(main_.FocusedRow(), 1);
  EXPECT_EQ(host_.tagRefreshes, 1);
  // Only further down: nothing more, the message, and the found row deselected.
  EXPECT_FALSE(editor_.FindNext("news"));
  EXPECT_EQ(MessageTexts(), QStringList{"Valmora: Больше ничего не найдено!"});
  EXPECT_TRUE(main_.SelectedRows().isEmpty());
  // From the top again; the number and the duration are searched too.
  EXPECT_TRUE(editor_.FindNext(":3"));
  EXPECT_EQ(main_.SelectedRows(), QList<int>{0});  // "12:34"
  // The search goes on below row 0. The fields of a row are searched as one text without
  // separators, so a match may run across two of them.
  EXPECT_TRUE(editor_.FindNext("3s"));
  EXPECT_EQ(main_.SelectedRows(), QList<int>{2});  // number and name joined: "3Song"
  // Without this the next search would start below row 2, the last row, and miss the match in the
  // path of row 0.
  editor_.ResetFind();  // the find dialog closed
  EXPECT_TRUE(editor_.FindNext("AIR/S"));
  EXPECT_EQ(main_.FocusedRow(), 0);
}

TEST_F(EditorTest, CleaningRemovesRowsWithoutAFileAndLineInputRows) {
  WriteTaggedWav(Path("keep/here.wav"), 0.1);
  editor_.AddFile(Path("keep/here.wav"));
  editor_.AddLineInput();
  main_.AppendRow(Row("gone", Path("keep/gone.mp3")));
  main_.AppendRow(Row("windows", "C:\\music\\a.mp3"));
  // This path exists but is a folder, and a row needs a file to survive the cleaning.
  main_.AppendRow(Row("folder", Path("keep")));
  main_.SelectOnly(0);
  editor_.AddLineInput();  // after the selected row
  EXPECT_EQ(Paths(main_).mid(0, 3), (QStringList{Path("keep/here.wav"), Path("line.in"), Path("line.in")}));
  editor_.DeleteMissing();
  // Line-input rows go too, as no file stands behind them.
  EXPECT_EQ(Paths(main_), QStringList{Path("keep/here.wav")});
  EXPECT_EQ(main_.Row(0).Number(), "1");
}

TEST_F(EditorTest, DeleteFromDiskAsksFirstAndMovesTheFilesToTheTrash) {
  // Sends the trash to the test's own folder, since the desktop trash lies in "Trash" under this
  // directory. The user's real trash stays untouched.
  qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
  WriteTaggedWav(Path("data/music/a.wav"), 0.1);
  WriteTaggedWav(Path("data/music/b.wav"), 0.1);
  editor_.AddFiles({Path("data/music/a.wav"), Path("data/music/b.wav")});
  main_.SelectOnly(0);
  // Answers No to the question; the row and the file must both stay.
  messages_.answer = false;
  editor_.DeleteFromDisk();
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(messages_.messages[0].caption, "Warning");
  EXPECT_EQ(messages_.messages[0].text, "Внимание! Удалятся файлы с диска. Продолжить?");
  EXPECT_EQ(main_.Count(), 2);
  EXPECT_TRUE(QFile::exists(Path("data/music/a.wav")));

  messages_.answer = true;
  editor_.DeleteFromDisk();
  EXPECT_FALSE(QFile::exists(Path("data/music/a.wav")));
  EXPECT_TRUE(QFile::exists(Path("data/Trash/files/a.wav")));
  EXPECT_EQ(Paths(main_), QStringList{Path("data/music/b.wav")});
  // The row that moved up to the deleted row's index is selected, as after Delete.
  EXPECT_TRUE(main_.IsSelected(0));
  // The variable holds for the whole process, so later tests would otherwise see it too.
  qunsetenv("XDG_DATA_HOME");
}

TEST_F(EditorTest, RenameChangesThePathOnlyWhenTheFileWasRenamed) {
  WriteFile(Path("r/old.mp3"), "old");
  WriteFile(Path("r/taken.mp3"), "taken");
  main_.AppendRow(Row("old", Path("r/old.mp3")));
  main_.SelectOnly(0);
  host_.textAnswer = Path("r/taken.mp3");  // an existing file is never replaced
  editor_.RenameFile();
  EXPECT_EQ(main_.Row(0).Path(), Path("r/old.mp3"));
  // The refused rename is reported once, and the row keeps its old path, so list and disk still
  // agree.
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(messages_.messages[0].caption, "Rename File");
  EXPECT_FALSE(messages_.messages[0].text.isEmpty());
  EXPECT_EQ(ReadFile(Path("r/taken.mp3")), "taken");

  host_.textAnswer = QString("new.mp3");  // a bare name stays in the file's folder
  editor_.RenameFile();
  EXPECT_EQ(main_.Row(0).Path(), Path("r/new.mp3"));
  EXPECT_EQ(ReadFile(Path("r/new.mp3")), "old");
  // Only the rename that succeeded refreshes the tags.
  EXPECT_EQ(host_.tagRefreshes, 1);
}

TEST_F(EditorTest, CopyToFolderNeverOverwritesAndGoesOnAfterAFailure) {
  WriteFile(Path("src/a.mp3"), "a");
  WriteFile(Path("src/b.mp3"), "b");
  WriteFile(Path("dest/new/b.mp3"), "already there");
  // The missing file stands in the middle on purpose: the message about "b" further down proves
  // that the loop went on after the first failure.
  for (const char* n : {"a", "missing", "b"}) main_.AppendRow(Row(n, Path(QString("src/%1.mp3").arg(n))));
  main_.SelectRange(0, 2);
  host_.folderChoices = {Path("dest/new")};
  editor_.CopyToFolder();
  EXPECT_EQ(ReadFile(Path("dest/new/a.mp3")), "a");
  EXPECT_EQ(ReadFile(Path("dest/new/b.mp3")), "already there");
  EXPECT_EQ(MessageTexts(), (QStringList{"copy error: Copy error. File: " + Path("src/missing.mp3"),
                                         "copy error: Copy error. File: " + Path("src/b.mp3")}));
  EXPECT_EQ(host_.progressCaptions, QStringList{"Copying files..."});
  // A 0 when the progress opens, then i × 100 / 2 for the three rows. Rows that fail move the bar
  // as well.
  EXPECT_EQ(host_.positions, (QList<int>{0, 0, 50, 100}));

  // One selected row, into a folder that does not exist yet: the bar reaches 100.
  main_.SelectOnly(0);
  host_.positions.clear();
  // The missing folders on the way are created, both levels of them.
  EXPECT_TRUE(editor_.CopyToFolder(Path("dest/single/deep")));
  EXPECT_EQ(ReadFile(Path("dest/single/deep/a.mp3")), "a");
  EXPECT_EQ(host_.positions, (QList<int>{0, 100}));
}

TEST_F(EditorTest, RecalculateTimeRebuildsNamesAndDurationsButKeepsKnownCdTracks) {
  WriteTaggedWav(Path("rc/tagged.wav"), 2.0, "Artist", "Title");
  WriteFile(Path("rc/list.m3u"), "#EXTM3U\r\n#EXTINF:75,x\r\n/x.mp3\r\n");
  main_.AppendRow(Row("stale", Path("rc/tagged.wav"), "??:??"));
  // No such file was written, so the time cannot be read again. The known 04:10 is kept, while the
  // name is still rebuilt from the file name.
  main_.AppendRow(Row("Track 01", Path("rc/Track01.cda"), "04:10"));
  main_.AppendRow(Row("PLAYLIST  list.m3u", Path("rc/list.m3u"), "00:00"));
  // An ordinary row without its file loses its old 03:00, because that time can no longer be
  // confirmed.
  main_.AppendRow(Row("gone", Path("rc/gone.mp3"), "03:00"));
  EXPECT_TRUE(editor_.RecalculateTime());
  EXPECT_EQ(Names(main_), (QStringList{"Artist - Title", "Track01", "PLAYLIST  list.m3u", "gone"}));
  EXPECT_EQ(main_.Row(0).Duration(), "00:02");
  EXPECT_EQ(main_.Row(1).Duration(), "04:10");
  EXPECT_EQ(main_.Row(2).Duration(), "01:15");
  EXPECT_EQ(main_.Row(3).Duration(), "??:??");
  EXPECT_EQ(host_.progressCaptions, QStringList{"Recalculating time..."});
  // A 0 at the start, then i × 100 / 4 for the four rows. Unlike the copying above, this divides
  // by the full count, so the last position is 75.
  EXPECT_EQ(host_.positions, (QList<int>{0, 0, 25, 50, 75}));
  EXPECT_EQ(main_.Row(3).Number(), "4");
}

TEST_F(EditorTest, SlaveToMasterAppendsPlainCopiesOfTemp) {
  Fill(main_, {"m"});
  Fill(temp_, {"t1", "t2"});
  // The image and the playing mark belong to the row in Temp and must not travel with the copies.
  temp_.SetImageIndex(0, kImageDescription);
  temp_.SetPlaying(1);
  // The main list is active here, so the command does nothing.
  editor_.SlaveToMaster();  // only on the Temp tab
  EXPECT_EQ(main_.Count(), 1);
  editor_.SetMainActive(false);
  editor_.SlaveToMaster();
  EXPECT_EQ(Names(main_), (QStringList{"m", "t1", "t2"}));
  EXPECT_EQ(main_.Row(1).imageIndex, kImagePlain);
  EXPECT_EQ(main_.Row(2).Number(), "3");
  EXPECT_EQ(main_.PlayingIndex(), -1);
  EXPECT_FALSE(main_.Row(2).playing);
  // The rows are copied, not moved: Temp keeps both.
  EXPECT_EQ(temp_.Count(), 2);
}

TEST_F(EditorTest, PlaylistRowsAndTracksFromAPlaylist) {
  WriteFile(Path("p/set.m3u"), "#EXTM3U\r\n#EXTINF:100,A\r\n/gone/a.mp3\r\n#EXTINF:20,B\r\n/gone/b.mp3\r\n");
  Fill(main_, {"x", "y"});
  main_.SelectOnly(1);
  editor_.InsertPlaylistFile(Path("p/set.m3u"));  // before the selected row
  EXPECT_EQ(Names(main_), (QStringList{"x", "PLAYLIST  set.m3u", "y"}));
  // The row's time is the sum of the entries, 100 + 20 = 120 seconds.
  EXPECT_EQ(main_.Row(1).Duration(), "02:00");
  EXPECT_EQ(main_.Row(1).Path(), Path("p/set.m3u"));

  main_.SelectOnly(0);
  // Returns the number of rows added. Neither track file exists, so the names come from the
  // "#EXTINF:" lines.
  EXPECT_EQ(editor_.AddTracksFromPlaylistFile(Path("p/set.m3u")), 2);  // after the selected row
  EXPECT_EQ(Names(main_), (QStringList{"x", "A", "B", "PLAYLIST  set.m3u", "y"}));

  main_.ClearSelection();
  editor_.InsertPlaylistFile(Path("p/none.m3u"));  // appended, with the message and no time
  EXPECT_EQ(main_.Row(5).Duration(), "??:??");
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_TRUE(messages_.messages[0].text.contains("none.m3u"));
  // -1 tells an unreadable playlist from an empty one, and the list stays at six rows.
  EXPECT_EQ(editor_.AddTracksFromPlaylistFile(Path("p/none.m3u")), -1);
  EXPECT_EQ(main_.Count(), 6);
}

TEST_F(EditorTest, SearchResultsBecomeRowsByTheNameRule) {
  // A search result holds artist, title, duration and path in its four texts; the editor joins the
  // first two into the display name.
  TVirtualItem result;
  result.text[0] = "Band";
  result.text[1] = "Song";
  result.text[2] = "04:05";
  result.text[3] = "/db/song.mp3";
  // With neither artist nor title, the name is the file name without its extension.
  TVirtualItem untitled;
  untitled.text[2] = "01:00";
  untitled.text[3] = "/db/Untitled Track.mp3";
  Fill(main_, {"a", "b"});
  editor_.AppendSearchResults({result});
  editor_.DropSearchResults(main_, 1, {untitled, result});
  // The appended result came first and was pushed to the end by the two rows dropped in front of
  // "b". The dropped ones keep their given order.
  EXPECT_EQ(Names(main_), (QStringList{"a", "Untitled Track", "Band - Song", "b", "Band - Song"}));
  EXPECT_EQ(main_.Row(2).Duration(), "04:05");
  EXPECT_EQ(main_.Row(2).Path(), "/db/song.mp3");
  EXPECT_EQ(main_.Row(4).Number(), "5");
}

TEST_F(EditorTest, PlaylistFilesTheTitleAndTheRecentList) {
  editor_.SetProgramCaption("Valmora");
  Fill(main_, {"a", "b"});
  // Save of a list without a file asks for one; a cancelled dialog writes nothing.
  EXPECT_FALSE(editor_.Save());
  host_.saveChoices = {Path("Temp/evening")};
  EXPECT_TRUE(editor_.Save());
  EXPECT_TRUE(QFile::exists(Path("Temp/evening.m3u")));  // the default extension
  EXPECT_EQ(editor_.PlaylistName(main_), Path("Temp/evening.m3u"));
  EXPECT_EQ(host_.title, "Valmora - evening.m3u");
  EXPECT_EQ(editor_.Recent().Paths(), QStringList{Path("Temp/evening.m3u")});

  // Save writes to the list's file.
  main_.AppendRow(Row("c", "/music/c.mp3"));
  EXPECT_TRUE(editor_.Save());
  EXPECT_TRUE(ReadFile(Path("Temp/evening.m3u")).contains("/music/c.mp3"));

  // Temp has a file of its own; the title follows the tab.
  editor_.SetMainActive(false);
  // Each list keeps its own file name, so the tab switch alone changes the title. A list without a
  // file shows as "noname".
  EXPECT_EQ(host_.title, "Valmora - noname");
  host_.openChoices = {Path("Temp/evening.m3u")};
  editor_.OpenPlaylist();
  EXPECT_EQ(Names(temp_), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(host_.title, "Valmora - evening.m3u");
  EXPECT_EQ(temp_.Row(2).Number(), "3");

  // A file that cannot be read keeps the list and says so.
  EXPECT_FALSE(editor_.OpenPlaylistFile(Path("Temp/none.m3u")));
  EXPECT_EQ(temp_.Count(), 3);
  // The unreadable file gives the only message so far; the saves and the cancelled dialog were
  // silent.
  EXPECT_EQ(messages_.messages.size(), 1);

  // "Создать": Cancel keeps everything; Yes with a cancelled save keeps the list; No clears.
  host_.saveAnswer = SaveAnswer::Cancel;
  editor_.NewPlaylist();
  EXPECT_EQ(temp_.Count(), 3);
  // Without a file name, answering Yes has to ask for one. No choice is left for that dialog, so
  // the save counts as cancelled and the list must survive.
  editor_.SetPlaylistName(temp_, PlaylistEditor::kNoName);
  host_.saveAnswer = SaveAnswer::Yes;
  editor_.NewPlaylist();
  EXPECT_EQ(temp_.Count(), 3);
  host_.saveAnswer = SaveAnswer::No;
  // The name is put back so that the title below shows that clearing the list also drops its file
  // name.
  editor_.SetPlaylistName(temp_, Path("Temp/evening.m3u"));
  editor_.NewPlaylist();
  EXPECT_TRUE(temp_.IsEmpty());
  EXPECT_EQ(host_.title, "Valmora - noname");

  // Save as and a recent entry put their file first.
  WriteFile(Path("Temp/late.m3u"), "#EXTM3U\r\n#EXTINF:1,late\r\n/late.mp3\r\n");
  host_.openChoices = {Path("Temp/late.m3u")};
  editor_.OpenPlaylist();
  // The newest entry comes first. The file that failed to open was not added.
  EXPECT_EQ(editor_.Recent().Paths(), (QStringList{Path("Temp/late.m3u"), Path("Temp/evening.m3u")}));
  // The index counts from 0, while the captions shown to the user count from 1. Opening the second
  // entry moves it to the front.
  EXPECT_TRUE(editor_.OpenRecent(1));
  EXPECT_EQ(Names(temp_), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(editor_.Recent().Paths().first(), Path("Temp/evening.m3u"));
  EXPECT_EQ(host_.recent.first(), "1. " + Path("Temp/evening.m3u"));
  EXPECT_TRUE(editor_.SaveAsFile(Path("Temp/copy.m3u")));
  EXPECT_EQ(editor_.Recent().Paths().first(), Path("Temp/copy.m3u"));
  // An index beyond the end of the list is refused.
  EXPECT_FALSE(editor_.OpenRecent(5));

  // A failed save shows the player's error box.
  messages_.messages.clear();
  EXPECT_FALSE(editor_.SaveAsFile(Path("no/such/dir/x.m3u")));
  ASSERT_EQ(messages_.messages.size(), 1);
  EXPECT_EQ(messages_.messages[0].caption, "Player: Error");
  // Only the start is compared, because the reason inside the brackets comes with the failure and
  // its wording is not fixed here.
  EXPECT_TRUE(messages_.messages[0].text.startsWith("Error: -1, \r\nFile: " + Path("no/such/dir/x.m3u") +
                                                    "\r\nFunc: Playlist.SaveToFile ("));
  // After a failed save the list still belongs to its last good file, so the next Save goes there.
  EXPECT_EQ(editor_.PlaylistName(temp_), Path("Temp/copy.m3u"));
}

}  // namespace
