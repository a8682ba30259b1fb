// Count mode, the list loader, the artist test, the comment filter and the written entries.
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include "generator/tests/generator_fixture.h"

using namespace generator_test;

namespace {

// Adds short builders to the shared fixture: a test stores a catalogue, adjusts a count template,
// calls Run and then reads the written list back from `out` and the reported boxes from
// `messages`.
class CountMode : public GeneratorFixture {
 protected:
  // Other fields keep their defaults, so each test switches on just the features it checks.
  static GeneratorTemplate CountTemplate(int count) {
    GeneratorTemplate t;
    t.trackCount = count;
    return t;
  }
  // The kind of each generated entry by its folder: T track, R rotation, J jingle.
  QString Kinds() const {
    // Depends on the folder names: rotation entries must lie under /rot/ and jingles under /jin/,
    // as any other path is counted as a track.
    QString kinds;
    for (const QString& path : Paths(out)) kinds += path.contains("/rot/") ? 'R' : path.contains("/jin/") ? 'J' : 'T';
    return kinds;
  }
  // Writes an M3U file with a 10-second duration for each path and returns its full path, ready
  // for a template's list field.
  QString List(const QString& name, const QStringList& files) {
    QByteArray text = "#EXTM3U\r\n";
    for (const QString& f : files) text += "#EXTINF:10,x\r\n" + f.toUtf8() + "\r\n";
    WriteText(Path(name), text);
    return Path(name);
  }
};

TEST_F(CountMode, RotationAndJinglesCountTowardsTheTargetAsDesigned) {
  SetCatalogue(Tracks(20, 180000));
  GeneratorTemplate t = CountTemplate(6);
  t.isRotation = true;
  t.rotationEvery = 3;
  t.rotationList = List("rotation.m3u", {"/rot/r1.mp3", "/rot/r2.mp3"});
  t.isJingles = true;
  t.jingleEvery = 2;
  t.jingleList = List("jingles.m3u", {"/jin/j1.mp3"});
  const GenerationResult result = Run(t);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.deviation.isEmpty());
  // Six counted entries (five tracks and one rotation item); every jingle raised the target.
  EXPECT_EQ(Kinds().toStdString(), "TTJTRJTT");
  // Jingles follow counted entries 2 and 4, and the rotation item, placed after the third track,
  // is itself entry 4. The run ends at entry 6 with no closing jingle, so 6 + 2 = 8.
  EXPECT_EQ(result.entries, 8);
  EXPECT_EQ(Lines(out).first(), "#EXTM3U");
  EXPECT_TRUE(messages.messages.isEmpty());
}

// The form can hand over this count: SetTrackCount accepts 0.
TEST_F(CountMode, ACountOfZeroStillYieldsOneTrack) {
  SetCatalogue(Tracks(5, 180000));
  const GenerationResult result = Run(CountTemplate(0));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(Kinds().toStdString(), "T");
}

TEST_F(CountMode, DontRepeatExhaustedWritesWhatItHasAndFails) {
  SetCatalogue(Tracks(3, 180000));
  GeneratorTemplate t = CountTemplate(5);
  t.dontRepeat = true;
  const GenerationResult result = Run(t);
  EXPECT_FALSE(result.ok);
  const QStringList paths = Paths(out);
  EXPECT_EQ(paths.size(), 3);
  // A set drops duplicates, so an equal size proves that the three paths differ.
  EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 3);
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Ошибка");
  EXPECT_EQ(messages.messages[0].text, "Ошибка при создании плейлиста! (недостаточно треков) ");
}

TEST_F(CountMode, EmptyOrMissingCatalogueFails) {
  // A missing file is an empty catalogue, not a load error, hence true here while the run itself
  // fails.
  ASSERT_TRUE(generator.LoadCatalogue(Path("missing.dfs")));
  EXPECT_EQ(generator.CatalogueCount(), 0);
  EXPECT_FALSE(Run(CountTemplate(1)).ok);
  // Even a failed run leaves a list file, holding just the header line.
  EXPECT_EQ(Lines(out), QStringList{"#EXTM3U"});
}

TEST_F(CountMode, NoRepeatArtistsWithTooFewArtistsRepeatsAndSucceeds) {
  // Opened before the run because this call names the artist log that is read below.
  ASSERT_TRUE(generator.OpenLogs(log));
  // Two artists, told apart without regard to case and surrounding blanks.
  SetCatalogue({Track("Alpha", "a", "/music/a1.mp3", 180000), Track(" ALPHA ", "b", "/music/a2.mp3", 180000),
                Track("Beta", "c", "/music/b1.mp3", 180000), Track("beta", "d", "/music/b2.mp3", 180000)});
  GeneratorTemplate t = CountTemplate(4);
  t.noRepeatArtists = true;
  const GenerationResult result = Run(t);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(Paths(out).size(), 4);

  const QStringList artistLog = Lines(PlaylistGenerator::ArtistLogPath(log));
  QStringList accepted;
  // The prefix "** Accepted: " is 13 characters long, which is what mid(13) cuts off. Trimming and
  // folding bring " ALPHA " and "Alpha" to one form.
  for (const QString& line : artistLog)
    if (line.startsWith("** Accepted: ")) accepted << line.mid(13).trimmed().toCaseFolded();
  // Four tracks are written but two artists are accepted: the other two tracks got in as repeats,
  // without an accepted line.
  EXPECT_EQ(accepted.size(), 2);
  EXPECT_EQ(QSet<QString>(accepted.begin(), accepted.end()).size(), accepted.size());
  // Every tested artist is logged, untrimmed, before its verdict.
  EXPECT_GT(artistLog.size(), accepted.size());

  // Count mode keeps adding to the artist log from run to run.
  Run(t);
  const QStringList second = Lines(PlaylistGenerator::ArtistLogPath(log));
  EXPECT_GT(second.size(), artistLog.size());
  // The first log must be an unchanged beginning of the second, which shows that lines were
  // appended and not rewritten.
  EXPECT_EQ(second.mid(0, artistLog.size()), artistLog);
}

TEST_F(CountMode, CommentFilterTakesExactCaseSubstringsOfTheWords) {
  SetCatalogue({Track("A", "1", "/music/hard.mp3", 1000, "hard rock"), Track("A", "2", "/music/Rock.mp3", 1000, "Rock"),
                Track("A", "3", "/music/acid.mp3", 1000, "acid jazz"), Track("A", "4", "/music/pop.mp3", 1000, "pop"),
                Track("A", "5", "/music/none.mp3", 1000, "")});
  // The expected paths must be in sorted order, since the drawn ones are sorted before the
  // comparison.
  struct Case {
    QString comment;
    QStringList expected;
  };
  // "rock" finds "hard rock" but not "Rock", and the blank after the comma is not part of "jazz".
  // In ",,pop" the empty words must be skipped: an empty text is a substring of every comment and
  // would select all five tracks.
  const Case cases[] = {
      {"rock, jazz", {"/music/acid.mp3", "/music/hard.mp3"}},
      {" Rock ,", {"/music/Rock.mp3"}},
      {",,pop", {"/music/pop.mp3"}},
      {"", {}},
      {"blues", {}},
  };
  for (const Case& c : cases) {
    GeneratorTemplate t = CountTemplate(10);
    t.step2Type = 2;
    t.comment = c.comment;
    // Without repeats the run uses up the selection, so the output shows exactly which tracks
    // matched.
    t.dontRepeat = true;
    // Ten tracks from a selection of at most two: every match once, then the failure.
    EXPECT_FALSE(Run(t).ok) << c.comment.toStdString();
    QStringList paths = Paths(out);
    paths.sort();
    EXPECT_EQ(paths, c.expected) << c.comment.toStdString();
  }
}

TEST_F(CountMode, EntriesAreWrittenWithRoundedSecondsAndTheirDisplayText) {
  SetCatalogue({Track(" Artist ", "Title ", "/music/one.mp3", 2500), Track("", "", "/music/folder.v2/song.live.mp3", 3500),
                Track("", "Only", "/music/two.mp3", 2501), Track("  ", "", "  /music/three.ogg ", 499),
                // Line breaks inside a text or path must not split the entry.
                Track("Two\r\nLines", "Title\n/etc/passwd", "/music/odd\r\nname.mp3", 1000)});
  GeneratorTemplate t = CountTemplate(5);
  // Five tracks without repeats put each catalogue entry in the list once, in random order; hence
  // the lookup by path below.
  t.dontRepeat = true;
  ASSERT_TRUE(Run(t).ok);
  const QStringList lines = Lines(out);
  // One header line plus two lines for each of the five entries.
  ASSERT_EQ(lines.size(), 11);
  QMap<QString, QString> extinfByPath;
  for (int i = 1; i + 1 < lines.size(); i += 2) extinfByPath[lines[i + 1]] = lines[i];
  // Halves round to the even second: 2500 ms gives 2 and 3500 ms gives 4, while 2501 ms goes up to
  // 3 and 499 ms down to 0.
  EXPECT_EQ(extinfByPath["/music/one.mp3"], "#EXTINF:2,Artist - Title");
  // With artist and title both empty the file name is shown. Only its last extension is cut, so
  // "song.live" keeps its dot, and the dot in the folder name plays no part.
  EXPECT_EQ(extinfByPath["/music/folder.v2/song.live.mp3"], "#EXTINF:4,song.live");
  // A single missing text does not bring in the file name; the separator stays with nothing before
  // it.
  EXPECT_EQ(extinfByPath["/music/two.mp3"], "#EXTINF:3, - Only");
  // An artist made of blanks counts as empty, and the path is written trimmed.
  EXPECT_EQ(extinfByPath["/music/three.ogg"], "#EXTINF:0,three");
  // Each line-break character becomes one blank, so "\r\n" turns into two and "\n" into one.
  EXPECT_EQ(extinfByPath["/music/odd  name.mp3"], "#EXTINF:1,Two  Lines - Title /etc/passwd");
}

TEST_F(CountMode, ListsLoadWithResolvedPathsAndAMissingListIsReported) {
  SetCatalogue(Tracks(5, 180000));
  QDir(dir.path()).mkdir("lists");
  // A relative entry is taken from the list's folder; "-1" seconds counts as no duration.
  WriteText(Path("lists/jingles.m3u"), "#EXTM3U\r\n#EXTINF:-1,x\r\njin/j1.mp3\r\n");
  GeneratorTemplate t = CountTemplate(2);
  t.isJingles = true;
  t.jingleEvery = 1;
  t.jingleList = Path("lists/jingles.m3u");
  t.isRotation = true;
  // The missing rotation list costs only its items and one message; the run still succeeds.
  t.rotationList = Path("nowhere.m3u");
  const GenerationResult result = Run(t);
  EXPECT_TRUE(result.ok);
  const QStringList lines = Lines(out);
  // Track, jingle, track: the jingle comes on top of the two counted tracks.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[3], "#EXTINF:0,j1");
  EXPECT_EQ(lines[4], Path("lists/jin/j1.mp3"));
  ASSERT_EQ(messages.messages.size(), 1);
  // This caption is fixed English text, unlike the "not enough tracks" box, which takes its
  // caption from the language strings.
  EXPECT_EQ(messages.messages[0].caption, "Error");
  EXPECT_EQ(messages.messages[0].text, "Плейлист \"" + Path("nowhere.m3u") + "\" не найден!");
}

TEST_F(CountMode, TheSameSeedGivesTheSameList) {
  SetCatalogue(Tracks(50, 180000));
  Run(CountTemplate(20));
  const QStringList first = Lines(out);
  // The second run uses the same generator object: the random source is seeded again at the start
  // of each pass, so earlier draws have no influence.
  Run(CountTemplate(20));
  EXPECT_EQ(Lines(out), first);
  GeneratorRandom other(777u);
  PlaylistGenerator second(other);
  // Loads the same catalogue file, so the seed is the only difference between the two lists.
  second.LoadCatalogue(Path("base.dfs"));
  second.Generate(out, CountTemplate(20), options);
  EXPECT_NE(Lines(out), first);
}

TEST(Catalogue, MoreThanTheTableHoldsKeepsTheFirstRecordsAndWarns) {
  QTemporaryDir dir;
  GeneratorRandom random(1u);
  PlaylistGenerator generator(random);
  // 15000 records fit and give no warning. 15002 are cut to 15001, and that one place above the
  // warning count is what lets the over-limit test become true.
  for (const int count : {15000, 15002}) {
    std::vector<CatalogueRecord> records = Tracks(count, 1000);
    ASSERT_TRUE(WriteCatalogueFile(dir.path() + "/big.dfs", records));
    ASSERT_TRUE(generator.LoadCatalogue(dir.path() + "/big.dfs"));
    EXPECT_EQ(generator.CatalogueCount(), std::min(count, 15001));
    EXPECT_EQ(generator.CatalogueOverLimit(), count > 15000);
  }
}

}  // namespace
