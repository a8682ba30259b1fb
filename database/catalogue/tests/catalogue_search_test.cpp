// The eight-field search, reset, sorting and the player's request.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/testsupport/testsupport.h"
#include "common/util/codepage.h"
#include "common/util/utilities.h"
#include "database/catalogue/catalogue_file.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/tests/catalogue_fixtures.h"

using namespace cataloguetest;

namespace {

class SearchTest : public ::testing::Test {
 protected:
  SearchTest() {
    catalogue.SetProgress(&progress);
    catalogue.SetClock(clock.Function());
    const struct {
      const char* artist;
      const char* title;
      uint32_t ms;
      const char* year;
    } rows[] = {
        {"The Beatles", "Help", 3 * 60000 + 5000, "1965"},   // 0: 03:05
        {"BEATnik", "Long", 103 * 60000 + 1000, "1999"},     // 1: 103:01
        {"beat happening", "Short", 30000, "1965"},          // 2: 00:30
        {"Кино", "Звезда по имени", 0, "1989"},               // 3: ??:??
        {"Abba", "Waterloo", 2 * 60000 + 3000, "1974"},      // 4: 02:03
    };
    for (const auto& r : rows) catalogue.Add(MakeRecord(r.artist, r.title, r.ms, QString(), r.year));
  }
  std::vector<qsizetype> Found(std::initializer_list<std::pair<int, const char*>> fields) {
    catalogue.Reset();
    for (const auto& [number, text] : fields) catalogue.SetSearchText(number, QString::fromUtf8(text));
    catalogue.Search();
    return catalogue.Indexes();
  }

  FakeProgress progress;
  SteppingClock clock;
  Catalogue catalogue;
};

using Rows = std::vector<qsizetype>;

TEST_F(SearchTest, EveryActiveFieldMustContainItsTextInAnyCase) {
  EXPECT_EQ(Found({{Catalogue::FieldArtist, "beat"}}), Rows({0, 1, 2}));
  EXPECT_EQ(Found({{Catalogue::FieldArtist, "ЕАТ"}}), Rows({}));
  EXPECT_EQ(Found({{Catalogue::FieldArtist, "кИн"}}), Rows({3}));  // Cyrillic upper-cased too
  EXPECT_EQ(Found({{Catalogue::FieldTitle, "ИМЕНИ"}}), Rows({3}));
  EXPECT_EQ(Found({{Catalogue::FieldArtist, "beat"}, {Catalogue::FieldYear, "1965"}}), Rows({0, 2}));
  EXPECT_EQ(Found({{Catalogue::FieldArtist, "beat"}, {Catalogue::FieldYear, "2000"}}), Rows({}));
  EXPECT_EQ(Found({{Catalogue::FieldFile, "/MUSIC/ABBA"}}), Rows({4}));
  EXPECT_EQ(catalogue.FoundText(), QString("1"));
  EXPECT_EQ(Artists(catalogue), QStringList({"Abba"}));
  EXPECT_EQ(Found({}), Rows({0, 1, 2, 3, 4}));  // no text: every record
  EXPECT_EQ(catalogue.RowCount(), catalogue.Count());
}

// Texts beyond Latin and Cyrillic, special upper cases and broken UTF-8 are upper-cased alike
// on the record's side and on the edit's side.
TEST(SearchCaseTest, RecordsAndPatternsAreUpperCasedAlikeInEveryScript) {
  Catalogue catalogue;
  const QString artists[] = {"Straße", "Ἀθῆναι band", "東京事変", "Ёлка", "ΐ ok"};
  for (const QString& a : artists) catalogue.Add(MakeRecord(a, "t"));
  CatalogueRecord broken = MakeRecord("x", "t");
  broken.artist.SetRaw("ab\xff\xfe cd", 7);  // not UTF-8: shown with replacement characters
  catalogue.Add(broken);
  const struct {
    const char* pattern;
    qsizetype row;
  } cases[] = {{"STRASSE", 0}, {"straße", 0}, {"ἀθῆναι", 1}, {"ἈΘΗ͂ΝΑΙ", 1}, {"東京", 2},
               {"ёЛ", 3},      {"ΐ OK", 4},   {"CD", 5}};
  for (const auto& c : cases) {
    catalogue.Reset();
    catalogue.SetSearchText(Catalogue::FieldArtist, QString::fromUtf8(c.pattern));
    catalogue.Search();
    EXPECT_EQ(catalogue.Indexes(), std::vector<qsizetype>({c.row})) << c.pattern;
  }
}

TEST_F(SearchTest, TheTimeFieldComparesMinutesAndSecondsAndFindsUnknownDurations) {
  EXPECT_EQ(Found({{Catalogue::FieldTime, "03:"}}), Rows({0, 1}));  // 03:05 and 103:01
  EXPECT_EQ(Found({{Catalogue::FieldTime, "??"}}), Rows({3}));
  EXPECT_EQ(Found({{Catalogue::FieldTime, "00:30"}}), Rows({2}));
}

TEST_F(SearchTest, TextsEndAtTheirFirstZeroByte) {
  CatalogueRecord r = MakeRecord("x", "y");
  r.title.SetRaw("Yesterday\0Hidden words\0\0\0\0\0\0\0\0", 30);
  catalogue.Add(r);
  EXPECT_EQ(Found({{Catalogue::FieldTitle, "yesterday"}}), Rows({5}));
  EXPECT_EQ(Found({{Catalogue::FieldTitle, "hidden"}}), Rows({}));
}

TEST_F(SearchTest, CountersAndResetShowTheDesignatedTexts) {
  progress.onGauge = [&](int percent) {
    if (percent == 100) clock.now += 1234;  // the search took 1.234 s
  };
  Found({{Catalogue::FieldArtist, "beat"}});
  EXPECT_EQ(catalogue.FoundText(), QString("3"));
  EXPECT_EQ(catalogue.SearchTimeText(), QString("1.23"));
  EXPECT_EQ(catalogue.TotalTimeText(), QString("1:48:39+"));
  catalogue.Reset();
  EXPECT_EQ(catalogue.FoundText(), QString("0"));
  EXPECT_EQ(catalogue.SearchTimeText(), QString("0.00"));
  EXPECT_EQ(catalogue.SearchText(Catalogue::FieldArtist), QString());
  EXPECT_EQ(catalogue.RowCount(), 5);
}

// The same search in one-byte code pages, whose records hold their own bytes for Cyrillic.
TEST(SearchCaseTest, RecordsInAOneByteCodePageAreUpperCasedLikeThePattern) {
  for (const char* page : {"CP1251", "KOI8-R", "UTF-8"}) {
    ASSERT_TRUE(codepage::Select(page)) << page;
    Catalogue catalogue;
    for (const char* artist : {"Ёлка", "Кино band", "Abba", "ъ"}) catalogue.Add(MakeRecord(QString::fromUtf8(artist), "t"));
    const struct {
      const char* pattern;
      std::vector<qsizetype> rows;
    } cases[] = {{"ёЛ", {0}}, {"КИНО B", {1}}, {"abba", {2}}, {"Ъ", {3}}, {"A", {1, 2}}};
    for (const auto& c : cases) {
      catalogue.Reset();
      catalogue.SetSearchText(Catalogue::FieldArtist, QString::fromUtf8(c.pattern));
      catalogue.Search();
      EXPECT_EQ(catalogue.Indexes(), c.rows) << page << " " << c.pattern;
    }
  }
  codepage::Select("UTF-8");
}

// The search texts are ready after every change, so the first keystroke does not prepare them;
// they stay right across parts of the catalogue, a sort (which reuses them) and an edit.
TEST(SearchPreparedTest, TextsAreReadyAfterEveryChangeAndMatchThePlainComparison) {
  testsupport::CapturedMessages messages;
  QTemporaryDir dir;
  const int n = 2 * static_cast<int>(SearchIndex::kChunkRecords) + 500;
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < n; ++i)
    records.push_back(MakeRecord(QString("Band %1").arg(i % 997), QString("Song %1").arg(i), 1000u * static_cast<uint32_t>(i % 400),
                                 dir.filePath(QString("%1.mp3").arg(i))));
  ASSERT_TRUE(WriteCatalogueFile(dir.filePath("base.dfs"), records));

  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(dir.filePath("base.dfs")));
  EXPECT_TRUE(catalogue.SearchTextsReady());
  catalogue.Add(MakeRecord("Band 5 extra", "Song x", 0, dir.filePath("x.mp3")));
  EXPECT_TRUE(catalogue.SearchTextsReady());
  catalogue.Sort(Catalogue::ColTime);
  EXPECT_TRUE(catalogue.SearchTextsReady());
  catalogue.SetSelection({0, 1});
  ASSERT_TRUE(catalogue.DeleteSelected(false));
  EXPECT_TRUE(catalogue.SearchTextsReady());
  catalogue.EditRow(7).artist.SetText("Band 5 edited");
  EXPECT_FALSE(catalogue.SearchTextsReady());

  catalogue.SetSearchText(Catalogue::FieldArtist, "band 5");
  catalogue.SetSearchText(Catalogue::FieldTime, "01:");
  catalogue.Search();
  EXPECT_TRUE(catalogue.SearchTextsReady());
  std::vector<qsizetype> expected;
  for (qsizetype i = 0; i < catalogue.Count(); ++i) {
    const CatalogueRecord& r = catalogue.Record(i);
    if (r.artist.Text().toUpper().contains("BAND 5") && FormatMinSec(r.duration).contains("01:")) expected.push_back(i);
  }
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(catalogue.Indexes(), expected);
}

// The window is pumped by time, never per record: between parts of the catalogue (searched on
// several threads), at most once per 50 ms of the clock.
TEST(SearchPaceTest, TheWindowRunsBetweenPartsOfALargeCatalogueAtMostEvery50Ms) {
  Catalogue catalogue;
  FakeProgress progress;
  SteppingClock clock;
  catalogue.SetProgress(&progress);
  catalogue.SetClock(clock.Function());
  const int n = 9 * static_cast<int>(SearchIndex::kChunkRecords);  // two parts of eight chunks at most
  for (int i = 0; i < n; ++i) catalogue.Add(MakeRecord(QString("Artist %1").arg(i), "T"));
  catalogue.SetSearchText(Catalogue::FieldArtist, "artist 1");
  catalogue.Search();
  EXPECT_EQ(progress.pumps, 0);  // a clock that stands still: no pump at all
  EXPECT_EQ(catalogue.RowCount(), 111111);  // 1, 10..19, 100..199, ..., 100000..199999

  clock.step = 60;  // every reading is due
  catalogue.SetSearchText(Catalogue::FieldArtist, "artist");
  catalogue.Search();
  EXPECT_EQ(catalogue.RowCount(), n);
  EXPECT_EQ(progress.pumps, 1);
  ASSERT_GE(progress.percents.size(), 2u);
  EXPECT_EQ(progress.percents[progress.percents.size() - 2], 8 * SearchIndex::kChunkRecords * 100 / (n - 1));
  EXPECT_EQ(progress.percents.back(), 100);
}

TEST_F(SearchTest, SortingAlternatesOneSharedDirectionStartingDescending) {
  catalogue.Sort(Catalogue::ColTime);
  EXPECT_EQ(Artists(catalogue), QStringList({"BEATnik", "The Beatles", "Abba", "beat happening", "Кино"}));
  catalogue.Sort(Catalogue::ColTime);
  EXPECT_EQ(Artists(catalogue), QStringList({"Кино", "beat happening", "Abba", "The Beatles", "BEATnik"}));
  catalogue.Sort(Catalogue::ColArtist);  // the direction goes on alternating: descending again
  EXPECT_EQ(Artists(catalogue), QStringList({"Кино", "The Beatles", "BEATnik", "beat happening", "Abba"}));
  catalogue.Sort(Catalogue::ColArtist);  // case does not matter
  EXPECT_EQ(Artists(catalogue), QStringList({"Abba", "beat happening", "BEATnik", "The Beatles", "Кино"}));
  EXPECT_EQ(SavedArtists(catalogue), Artists(catalogue));  // the saved order follows
  EXPECT_FALSE(catalogue.Modified());
}

TEST_F(SearchTest, SortingDropsTheFilterAndSortsTheWholeCatalogue) {
  Found({{Catalogue::FieldArtist, "beat"}});
  ASSERT_TRUE(catalogue.FilterActive());
  catalogue.Sort(Catalogue::ColYear);
  EXPECT_FALSE(catalogue.FilterActive());
  EXPECT_EQ(catalogue.RowCount(), 5);
  EXPECT_EQ(catalogue.SearchText(Catalogue::FieldArtist), QString());
  EXPECT_EQ(catalogue.Row(0).year.Text(), QString("1999"));
  EXPECT_EQ(catalogue.Row(4).year.Text(), QString("1965"));
  catalogue.Sort(Catalogue::ColSize);  // the hidden size column does not sort
  EXPECT_EQ(catalogue.Row(0).year.Text(), QString("1999"));
}

// The ranks a sort keeps per column follow every change of the texts: an edit, a new record,
// and the gaps deleted records leave.
TEST_F(SearchTest, SortingFollowsEditsNewRecordsAndDeletions) {
  catalogue.Sort(Catalogue::ColArtist);  // descending
  EXPECT_EQ(Artists(catalogue), QStringList({"Кино", "The Beatles", "BEATnik", "beat happening", "Abba"}));
  catalogue.EditRow(0).artist.SetText("aardvark");
  catalogue.Sort(Catalogue::ColArtist);
  EXPECT_EQ(Artists(catalogue), QStringList({"aardvark", "Abba", "beat happening", "BEATnik", "The Beatles"}));
  catalogue.Add(MakeRecord("Zappa", "Peaches"));
  catalogue.Sort(Catalogue::ColArtist);
  EXPECT_EQ(Artists(catalogue), QStringList({"Zappa", "The Beatles", "BEATnik", "beat happening", "Abba", "aardvark"}));
  catalogue.SetSelection({0, 3});
  ASSERT_TRUE(catalogue.DeleteSelected(false));
  catalogue.Sort(Catalogue::ColArtist);
  EXPECT_EQ(Artists(catalogue), QStringList({"aardvark", "Abba", "BEATnik", "The Beatles"}));
  catalogue.Sort(Catalogue::ColArtist);
  EXPECT_EQ(Artists(catalogue), QStringList({"The Beatles", "BEATnik", "Abba", "aardvark"}));
}

// A sort leaves the search texts where they were (prepared after the load on a worker, which a
// sort does not wait for); a search after it gives the new List2 positions, ascending, also for
// a record added after the sort.
TEST(SearchPreparedTest, ASearchAfterASortFindsTheSortedPositions) {
  testsupport::CapturedMessages messages;
  QTemporaryDir dir;
  const int n = 2 * static_cast<int>(SearchIndex::kChunkRecords) + 500;
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < n; ++i)
    records.push_back(MakeRecord(QString("Band %1").arg((i * 7919) % 1009), QString("Song %1").arg(i), 1000u * static_cast<uint32_t>(i % 400),
                                 dir.filePath(QString("%1.mp3").arg(i))));
  ASSERT_TRUE(WriteCatalogueFile(dir.filePath("base.dfs"), records));
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(dir.filePath("base.dfs")));
  const auto expect = [&](const char* artist, const char* time) {
    catalogue.Reset();
    catalogue.SetSearchText(Catalogue::FieldArtist, artist);
    catalogue.SetSearchText(Catalogue::FieldTime, time);
    catalogue.Search();
    std::vector<qsizetype> expected;
    for (qsizetype i = 0; i < catalogue.Count(); ++i) {
      const CatalogueRecord& r = catalogue.Record(i);
      if (r.artist.Text().toUpper().contains(QString(artist).toUpper()) && FormatMinSec(r.duration).contains(time))
        expected.push_back(i);
    }
    EXPECT_FALSE(expected.empty()) << artist;
    EXPECT_EQ(catalogue.Indexes(), expected) << artist;
    for (size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(&catalogue.Row(static_cast<qsizetype>(k)), &catalogue.Record(expected[k]));
  };
  catalogue.Sort(Catalogue::ColArtist);
  expect("band 5", "0");
  catalogue.Add(MakeRecord("Band 5 late", "Song", 61000, dir.filePath("late.mp3")));
  expect("band 5", "01:");
  EXPECT_EQ(catalogue.Indexes().back(), catalogue.Count() - 1);
  catalogue.Sort(Catalogue::ColTime);
  expect("band 1", "0");
  expect("d", "");  // nearly every record
}

TEST_F(SearchTest, PlayerSearchResetsSearchesOneFieldAndCopiesTheRowsInOrder) {
  catalogue.SetSearchText(Catalogue::FieldYear, "1965");  // left from the window: reset first
  std::vector<CatalogueRecord> block(Catalogue::kPlayerResultSlots);
  EXPECT_EQ(catalogue.PlayerSearch(1, "beat", block.data(), Catalogue::kPlayerResultSlots), 3);  // field 1: Artist
  EXPECT_EQ(block[0].artist.Text(), QString("The Beatles"));
  EXPECT_EQ(block[2].artist.Text(), QString("beat happening"));
  EXPECT_EQ(catalogue.SearchText(Catalogue::FieldArtist), QString("beat"));
  EXPECT_EQ(catalogue.PlayerSearch(0, "help", block.data(), 15000), 1);  // field 0: Title
  EXPECT_EQ(catalogue.PlayerSearch(6, "??", block.data(), 15000), 1);    // field 6: Time
  // More hits than the block holds: the first ones, and the count says how many were sent.
  EXPECT_EQ(catalogue.PlayerSearch(1, "", block.data(), 2), 2);
  EXPECT_EQ(block[1].artist.Text(), QString("BEATnik"));
  for (const int field : {-1, 8}) EXPECT_EQ(catalogue.PlayerSearch(field, "x", block.data(), 15000), -1);
}

TEST(SearchRequestTextTest, TheSlotHoldsALengthByteAndAtMost30Characters) {
  ShortText<30> slot;
  slot.SetText(QString(30, u'Z'));
  EXPECT_EQ(SearchRequestText(reinterpret_cast<const char*>(&slot), 424), QString(30, u'Z'));
  char raw[424] = {};
  raw[0] = static_cast<char>(200);  // a length beyond the 30 characters of the request
  std::memset(raw + 1, 'a', 60);
  EXPECT_EQ(SearchRequestText(raw, sizeof raw), QString(30, u'a'));
  raw[0] = 5;
  EXPECT_EQ(SearchRequestText(raw, 3), QString("aa"));
  EXPECT_EQ(SearchRequestText(raw, 0), QString());
}

}  // namespace
