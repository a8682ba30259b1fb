// Folder scans, single files, duration counting and the totals, with a fake tag and length
// source; one test runs the real readers over MP3 files encoded by lame.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/tests/catalogue_fixtures.h"

using namespace cataloguetest;

namespace {

// Creates missing parent folders first. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void Touch(const QString& path, int bytes = 0) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(bytes, 'x'));
}

// Sorted, so the tests do not depend on the order in which the folders are walked.
QStringList Files(const Catalogue& c) {
  QStringList out;
  for (qsizetype i = 0; i < c.Count(); ++i) out << QFileInfo(c.Record(i).file.Text()).fileName();
  out.sort();
  return out;
}

// The clock stands still until a test sets `step`, so pumping by time does not disturb the other
// tests. The catalogue holds pointers to the fakes and is declared after them, so it is destroyed
// before them.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    catalogue.SetTrackInfo(&source);
    catalogue.SetProgress(&progress);
    catalogue.SetClock(clock.Function());
    catalogue.SetErrorLogPath(dir.filePath("Error_Base.log"));
  }
  // A subfolder of `dir`, which keeps the error log out of the scanned tree. It does not exist
  // until Touch makes it.
  QString Root() const { return dir.filePath("music"); }

  QTemporaryDir dir;
  FakeTrackInfo source;
  FakeProgress progress;
  SteppingClock clock;
  testsupport::CapturedMessages messages;
  Catalogue catalogue;
};

// Covers which files a walk takes: the extension counts in any case ("b.WAV"), hidden folders are
// entered, and notes.txt and noext are passed over.
TEST_F(ScanTest, AddFolderWalksTheTreeKeepsSupportedFilesWithTheirSizesAndSetsTheFlag) {
  Touch(Root() + "/a.mp3", 7);
  Touch(Root() + "/notes.txt");
  Touch(Root() + "/sub/b.WAV", 3);
  Touch(Root() + "/sub/deeper/c.ogg");
  Touch(Root() + "/.hidden/d.wma");
  Touch(Root() + "/noext");
  // The only file with a tag. The others are added because noEmpty is off.
  source.tags["a.mp3"] = {"Title A", "Artist A", "Album", "2001", "Comment", "Pop"};
  catalogue.SetBFName(dir.filePath("open.dfs"));
  catalogue.SetOptions({.noEmpty = false, .countTime = false});

  catalogue.AddFolder(Root() + "/");
  EXPECT_EQ(Files(catalogue), QStringList({"a.mp3", "b.WAV", "c.ogg", "d.wma"}));
  EXPECT_TRUE(catalogue.Modified());
  // The label reads "---" after the scan while BFName still names open.dfs.
  EXPECT_EQ(catalogue.BaseLabel(), QString("---"));
  EXPECT_EQ(catalogue.BFName(), dir.filePath("open.dfs"));
  EXPECT_EQ(catalogue.LastFolder(), Root() + "/");
  EXPECT_TRUE(catalogue.BuildTimeText().startsWith("Build time: 0:00:"));
  EXPECT_EQ(progress.phases, QStringList({"title:Добавление треков...", "Сканирование папок...", "Чтение тегов..."}));
  EXPECT_EQ(progress.folders.first(), Root());  // walked without its trailing separator
  EXPECT_EQ(progress.closed, 1);

  for (qsizetype i = 0; i < catalogue.Count(); ++i) {
    const CatalogueRecord& r = catalogue.Record(i);
    if (r.file.Text() == Root() + "/a.mp3") {
      EXPECT_EQ(r.size, 7u);
      // The length covers the full field with its zero padding, whereas Text() ends at the first
      // zero byte.
      EXPECT_EQ(r.title.length, 30);  // the whole tag field
      EXPECT_EQ(r.title.Text(), QString("Title A"));
      EXPECT_EQ(r.year.length, 4);
      EXPECT_EQ(r.genre.Text(), QString("Pop"));
      EXPECT_EQ(r.duration, 0u);
    } else if (r.file.Text().endsWith("b.WAV")) {
      EXPECT_EQ(r.size, 3u);
      EXPECT_TRUE(r.title.IsEmpty());
    }
  }

  catalogue.AddFolder(Root());  // no duplicate test: a second scan doubles the records
  EXPECT_EQ(catalogue.Count(), 8);
}

// NoEmpty / ParseFN: whether a file without a tag is added, and with which texts.
TEST_F(ScanTest, FilesWithoutATagFollowNoEmptyAndParseFN) {
  Touch(Root() + "/Queen - Bohemian Rhapsody.mp3");
  Touch(Root() + "/Tagged - But Empty Title.mp3");
  source.tags["Tagged - But Empty Title.mp3"] = {"", "Tag Artist", "", "", "", ""};
  struct Case {
    bool noEmpty, parseFN;
    int records;
    const char* artistOfUntagged;  // nullptr: the untagged file is not added
  };
  // With noEmpty on and parseFN off, only the tagged file is added. Parsing the name gives the
  // untagged file its texts, so noEmpty lets it through. With noEmpty off it is added in either
  // case, and parseFN decides whether its texts are filled.
  for (const Case c : {Case{true, false, 1, nullptr}, Case{true, true, 2, "Queen"}, Case{false, false, 2, ""},
                       Case{false, true, 2, "Queen"}}) {
    // Needed for the counts below, since a repeated scan adds the same files again.
    catalogue.Clear();
    catalogue.SetOptions({.noEmpty = c.noEmpty, .countTime = false, .parseFN = c.parseFN});
    catalogue.AddFolder(Root());
    ASSERT_EQ(catalogue.Count(), c.records) << c.noEmpty << c.parseFN;
    for (qsizetype i = 0; i < catalogue.Count(); ++i) {
      const CatalogueRecord& r = catalogue.Record(i);
      if (r.file.Text().contains("Queen")) {
        ASSERT_NE(c.artistOfUntagged, nullptr);
        EXPECT_EQ(r.artist.Text(), QString(c.artistOfUntagged));
        EXPECT_EQ(r.title.Text(), c.parseFN ? QString("Bohemian Rhapsody") : QString());
        EXPECT_TRUE(r.album.IsEmpty() && r.year.IsEmpty() && r.genre.IsEmpty());
      } else {
        // A tag whose title is empty keeps its empty title: the name is used only without a tag.
        EXPECT_EQ(r.artist.Text(), QString("Tag Artist"));
        EXPECT_TRUE(r.title.IsEmpty());
      }
    }
  }
}

TEST_F(ScanTest, AnUnreadableTagIsReportedUnlessNoErrorAndTheFileIsStillAddedEmpty) {
  Touch(Root() + "/Locked - Song.mp3");
  source.unreadable.insert("Locked - Song.mp3");
  for (const bool noError : {false, true}) {
    catalogue.Clear();
    messages.messages.clear();
    // With these options a file that merely lacks a tag would get "Locked" and "Song" from its
    // name. The empty artist shows that a read error goes another way, and noEmpty does not drop
    // the record either.
    catalogue.SetOptions({.noEmpty = true, .noError = noError, .countTime = false, .parseFN = true});
    catalogue.AddFolder(Root());
    ASSERT_EQ(catalogue.Count(), 1);
    EXPECT_TRUE(catalogue.Record(0).artist.IsEmpty());  // found with a zero record: no name parsing
    ASSERT_EQ(messages.messages.size(), noError ? 0 : 1);
    if (!noError) {
      EXPECT_EQ(messages.messages[0].text, "Error! File: " + Root() + "/Locked - Song.mp3");
    }
  }
}

// Three folders of two files each, six in all, so a count of 2 proves in both halves that the scan
// stopped early.
TEST_F(ScanTest, CancelDuringTheWalkStillReadsWhatWasFoundAndDuringReadingKeepsWhatWasAdded) {
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 2; ++i) Touch(Root() + QString("/f%1/t%2.mp3").arg(f).arg(i));
  catalogue.SetOptions({.noEmpty = false, .countTime = false});
  clock.step = 50;  // every reading of the clock lets the window run

  // "Отмена" while the second folder is listed: the walk ends, the files found so far are read.
  progress.onFolder = [&](const QString&, qsizetype collected) {
    // Two collected files are the contents of one folder. The request ends the walk only: had it
    // carried over into the reading, fewer than two records would be added.
    if (collected >= 2) catalogue.RequestCancel();
  };
  catalogue.AddFolder(Root());
  EXPECT_EQ(catalogue.Count(), 2);
  // The request is used up by the run it stopped, otherwise the next AddFolder would end at once.
  EXPECT_FALSE(catalogue.CancelRequested());

  // "Отмена" while tags are read: the records added so far stay.
  progress.onFolder = nullptr;
  // Empties the result of the first half, so the last count belongs to the second scan alone.
  catalogue.Clear();
  int readingPumps = 0;
  progress.onPump = [&] {
    // The phase is tested first, so pumps during the walk do not raise the counter. The second
    // pump of the reading phase cancels, which leaves two records.
    if (progress.phases.last() == "Чтение тегов..." && ++readingPumps == 2) catalogue.RequestCancel();
  };
  catalogue.AddFolder(Root());
  EXPECT_EQ(catalogue.Count(), 2);
}

// "loop" leads back to the folder that holds it. Followed blindly, it would yield a.mp3 again as
// loop/a.mp3, loop/loop/a.mp3 and so on.
TEST_F(ScanTest, ASymbolicLinkToAParentFolderIsWalkedOnce) {
  Touch(Root() + "/a.mp3");
  ASSERT_TRUE(QFile::link(Root(), Root() + "/loop"));
  catalogue.SetOptions({.noEmpty = false, .countTime = false});
  catalogue.AddFolder(Root());
  EXPECT_EQ(catalogue.Count(), 1);
}

TEST_F(ScanTest, AStarInAFileNameIsPartOfThePathAndAPathTooLongForTheRecordIsLeftOutAndLogged) {
  catalogue.SetOptions({.noEmpty = false});
  const QString starred = Root() + "/Best*Of.mp3";
  Touch(starred);
  EXPECT_TRUE(catalogue.AddFile(starred));
  // A number before the first star is the file size: "12*" gives size 12, and the rest is the
  // path, its own star included. In the call above, the text before the star is no number, so the
  // whole argument is the path.
  EXPECT_TRUE(catalogue.AddFile("12*" + starred));
  ASSERT_EQ(catalogue.Count(), 2);
  EXPECT_EQ(catalogue.Record(0).file.Text(), starred);
  EXPECT_EQ(catalogue.Record(0).size, 0u);
  EXPECT_EQ(catalogue.Record(1).file.Text(), starred);
  EXPECT_EQ(catalogue.Record(1).size, 12u);

  // 305 characters with the slash and the extension. The failure leaves the two earlier records
  // alone and is reported twice, in a message and in the log.
  EXPECT_FALSE(catalogue.AddFile("/" + QString(300, u'x') + ".mp3"));
  EXPECT_EQ(catalogue.Count(), 2);
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_TRUE(messages.messages[0].text.startsWith("Function: AddFile\r\nExeption: "));
  QFile log(dir.filePath("Error_Base.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = log.readAll().split('\n');
  ASSERT_GE(lines.size(), 12);
  // The log ends its lines with CR LF, so splitting at the line feed leaves a "\r" on each.
  EXPECT_EQ(lines[0], QByteArray(49, '=') + "\r");
  EXPECT_TRUE(lines[1].startsWith("Exception \"") && lines[1].endsWith("\" in function \"AddFile\"\r"));
  // The log also describes the state at the failure: two records, and no catalogue file named.
  EXPECT_EQ(lines[4], "List2.Count = 2\r");
  EXPECT_EQ(lines[10], "BFName = ---\r");
}

TEST_F(ScanTest, CountTimeMeasuresAfterTheScanAndCheckTimeOnceSkipsKnownDurations) {
  Touch(Root() + "/a.mp3");
  Touch(Root() + "/b.mp3");
  Touch(Root() + "/broken.mp3");
  // broken.mp3 has no entry, so the fake returns 0 for it, which counts as unknown.
  source.lengths = {{"a.mp3", 61000}, {"b.mp3", 2000}};
  catalogue.SetOptions({.noEmpty = false, .checkTimeOnce = true, .countTime = true});
  catalogue.AddFolder(Root());
  EXPECT_EQ(source.measured.size(), 3);
  // 61000 + 2000 ms are 63 seconds; the "+" marks that a duration is missing from the sum.
  EXPECT_EQ(catalogue.TotalTimeText(), QString("0:01:03+"));  // broken.mp3 stays unknown
  // The first three entries belong to the scan. Counting then opens the progress window anew with
  // its own title and phase.
  EXPECT_EQ(progress.phases.mid(3), QStringList({"title:Добавление треков...", "Подсчет времени..."}));

  source.measured.clear();
  catalogue.CountAllTime();  // CheckTimeOnce: only the unknown one again
  EXPECT_EQ(source.measured, QStringList({"broken.mp3"}));
  catalogue.SetOptions({.checkTimeOnce = false});
  source.measured.clear();
  catalogue.CountAllTime();
  // With checkTimeOnce off, the two known durations are measured again too.
  EXPECT_EQ(source.measured.size(), 3);

  // A failing measurement is logged and ends the counting.
  source.lengthThrows.insert(QFileInfo(catalogue.Row(0).file.Text()).fileName());
  source.measured.clear();
  catalogue.CountAllTime();
  // The fake notes a name before it throws, so 1 means that the first row failed and no other was
  // tried.
  EXPECT_EQ(source.measured.size(), 1);
  ASSERT_FALSE(messages.messages.isEmpty());
  EXPECT_TRUE(messages.messages.last().text.startsWith("Function: CountAllTime (for i:=0 to C-1 do)"));
}

TEST_F(ScanTest, CancelDuringTimeCountingStopsAndTheNextRunStartsAfresh) {
  for (int i = 0; i < 5; ++i) Touch(Root() + QString("/t%1.mp3").arg(i));
  catalogue.SetOptions({.noEmpty = false, .countTime = false});
  catalogue.AddFolder(Root());
  // Makes each reading of the clock due for a pump, so the request arrives right after the first
  // of the five measurements.
  clock.step = 50;
  progress.onPump = [&] { catalogue.RequestCancel(); };
  catalogue.CountAllTime();
  EXPECT_EQ(source.measured.size(), 1);
  EXPECT_FALSE(catalogue.CancelRequested());
}

TEST_F(ScanTest, TotalsSumTheCatalogueAndTheSelectionAndMarkUnknownDurations) {
  // An empty catalogue has no unknown duration, hence no "+".
  EXPECT_EQ(catalogue.TotalTimeText(), QString("0:00:00"));
  catalogue.Add(MakeRecord("A", "1", 3600 * 1000));
  catalogue.Add(MakeRecord("B", "2", 0));
  catalogue.Add(MakeRecord("C", "3", 59 * 1000 + 999));
  catalogue.CalcTotalTime();
  // 3600000 + 0 + 59999 ms are 3659.999 seconds; the fraction is cut off, not rounded up to
  // 1:01:00. B has no duration and brings the "+".
  EXPECT_EQ(catalogue.TotalTimeText(), QString("1:00:59+"));
  // A and C are both known, so the selection shows no "+" although the catalogue total does.
  catalogue.SetSelection({2, 0});
  EXPECT_EQ(catalogue.SelectionTimeText(), QString("1:00:59"));
  catalogue.SetSelection({1});
  EXPECT_EQ(catalogue.SelectionTimeText(), QString("0:00:00+"));
  // A catalogue total beyond the 32-bit milliseconds of one value (about 1193 hours).
  for (int i = 0; i < 2; ++i) catalogue.Add(MakeRecord("L", "x", 4000000000u));
  catalogue.CalcTotalTime();
  // The sum is 8003659999 ms, or 8003659 whole seconds: 2223 hours, 14 minutes and 19 seconds. A
  // 32-bit sum would have wrapped around.
  EXPECT_EQ(catalogue.TotalTimeText(), QString("2223:14:19+"));
}

TEST_F(ScanTest, AddedSingleFilesAreMeasuredWhenUnknownAndDropsFollowTheirKind) {
  Touch(Root() + "/one.mp3");
  Touch(Root() + "/two.txt");
  Touch(Root() + "/sub/three.ogg");
  Touch(Root() + "/line.in");
  source.lengths = {{"one.mp3", 5000}};
  // Both time options are off, so the 5000 ms below show that AddFiles measures without being
  // asked to by countTime.
  catalogue.SetOptions({.noEmpty = false, .checkTimeOnce = false, .countTime = false});
  catalogue.AddFiles({Root() + "/one.mp3"});
  ASSERT_EQ(catalogue.Count(), 1);
  EXPECT_EQ(catalogue.Record(0).duration, 5000u);
  EXPECT_EQ(catalogue.Record(0).size, 0u);
  EXPECT_FALSE(catalogue.Options().checkTimeOnce);  // forced on for that run only
  EXPECT_TRUE(catalogue.Modified());

  source.measured.clear();
  // The folder is walked and yields three.ogg, line.in is taken as a file and two.txt is left out.
  // one.mp3 is still there from the call above.
  catalogue.AddDropped({Root() + "/two.txt", Root() + "/sub", Root() + "/line.in"});
  EXPECT_EQ(Files(catalogue), QStringList({"line.in", "one.mp3", "three.ogg"}));
}

// The real tag reader and length measurement over MP3 files encoded by lame.
TEST(ScanRealFilesTest, TaggedAndUntaggedMp3FilesGetTheirTextsAndDurations) {
  VALMORA_REQUIRE_TOOL("lame");
  QTemporaryDir dir;
  const QString wav = dir.filePath("tone.wav");
  // One second of a 440 Hz tone, mono, the source of both MP3 files.
  ASSERT_TRUE(testsupport::WriteWav(wav, testsupport::MakeTone({{1.0, 440, 0.5}}, 44100, 1), 44100, 1));
  QDir().mkpath(dir.filePath("music"));
  const QString tagged = dir.filePath("music/tagged.mp3");
  const QString untagged = dir.filePath("music/Kino - Gruppa krovi.mp3");
  ASSERT_TRUE(testsupport::RunTool("lame", {"--quiet", "--id3v1-only", "--tt", "Song Title", "--ta", "Some Artist",
                                            "--ty", "1988", "--tg", "Rock", wav, tagged}));
  // No texts are passed and ID3v1 is ruled out, so artist and title can come only from the file
  // name.
  ASSERT_TRUE(testsupport::RunTool("lame", {"--quiet", "--id3v2-only", wav, untagged}));

  testsupport::CapturedMessages messages;
  // No track source is set here, so the catalogue works with its own readers.
  Catalogue catalogue;
  // With noEmpty on, the untagged file is kept only because parseFN finds texts in its name.
  catalogue.SetOptions({.noEmpty = true, .countTime = true, .parseFN = true});
  catalogue.AddFolder(dir.filePath("music"));
  ASSERT_EQ(catalogue.Count(), 2);
  for (qsizetype i = 0; i < catalogue.Count(); ++i) {
    const CatalogueRecord& r = catalogue.Record(i);
    // MP3 data comes in whole frames, about 26 ms each at 44100 Hz, and the encoder adds padding,
    // so the length is not exactly 1000 ms.
    EXPECT_NEAR(static_cast<double>(r.duration), 1000.0, 60.0) << r.file.Text().toStdString();
    if (r.file.Text() == tagged) {
      EXPECT_EQ(r.title.Text(), QString("Song Title"));
      EXPECT_EQ(r.artist.Text(), QString("Some Artist"));
      EXPECT_EQ(r.year.Text(), QString("1988"));
      EXPECT_EQ(r.genre.Text(), QString("Rock"));
      EXPECT_EQ(r.size, static_cast<uint32_t>(QFileInfo(tagged).size()));
    } else {
      EXPECT_EQ(r.artist.Text(), QString("Kino"));
      EXPECT_EQ(r.title.Text(), QString("Gruppa krovi"));
    }
  }
  // No "+" at the end: both files were measured.
  EXPECT_FALSE(catalogue.TotalTimeText().endsWith("+"));
}

}  // namespace
