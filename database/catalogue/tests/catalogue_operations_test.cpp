// The base check, deleting rows and writing playlists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/tests/catalogue_fixtures.h"

using namespace cataloguetest;

namespace {

// Years alternate between "2000" (even) and "1990" (odd), and durations run from 0 to 4 seconds,
// so record 0 has an unknown duration. `messages` stands in for the user: it keeps every text
// shown, and `answer` decides the reply to a question.
class OperationsTest : public ::testing::Test {
 protected:
  // Five records; the files of the odd ones and of the last one do not exist.
  OperationsTest() {
    for (int i = 0; i < 5; ++i) {
      const QString file = dir.filePath(QString("t%1.mp3").arg(i));
      if (i == 0 || i == 2) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      }
      catalogue.Add(MakeRecord(QString("Artist %1").arg(i), QString("Title %1").arg(i), 1000u * i, file,
                               i % 2 ? "1990" : "2000"));
    }
  }
  QTemporaryDir dir;
  testsupport::CapturedMessages messages;
  Catalogue catalogue;
};

// The filter shows only records 1 and 3, yet the check goes over all five and drops 1, 3 and 4.
// Afterwards the rows equal the saved records, so the filter is gone.
TEST_F(OperationsTest, CheckBaseDropsRecordsOfMissingFilesIncludingTheLastAndShowsTheWholeCatalogue) {
  catalogue.SetSearchText(Catalogue::FieldYear, "1990");
  catalogue.Search();
  ASSERT_EQ(catalogue.RowCount(), 2);
  EXPECT_EQ(catalogue.CheckBase(), 3);
  EXPECT_EQ(SavedArtists(catalogue), QStringList({"Artist 0", "Artist 2"}));
  EXPECT_EQ(Artists(catalogue), SavedArtists(catalogue));
  EXPECT_TRUE(catalogue.Modified());
  ASSERT_EQ(messages.messages.size(), 2);
  EXPECT_EQ(messages.messages[0].caption, QString("Check Base"));
  EXPECT_EQ(messages.messages[0].text,
            QString("Эта операция удалит из базы информацию о файлах, которых больше нет на диске. Продолжить?"));
  EXPECT_EQ(messages.messages[1].caption, QString("Base"));
  EXPECT_EQ(messages.messages[1].text, QString("3 записей было удалено"));
  // Records 0 and 2 remain with 0 and 2000 ms; the "+" comes from the unknown duration of record
  // 0.
  EXPECT_EQ(catalogue.TotalTimeText(), QString("0:00:02+"));
}

// That the path exists is not enough, it must be a file. Clear() empties the catalogue only, so
// t0.mp3 from the fixture is still on disk for the second record.
TEST_F(OperationsTest, CheckBaseDropsARecordWhosePathIsNowAFolder) {
  catalogue.Clear();
  QDir().mkpath(dir.filePath("album.mp3"));
  catalogue.Add(MakeRecord("Folder", "x", 0, dir.filePath("album.mp3")));
  catalogue.Add(MakeRecord("Kept", "x", 0, dir.filePath("t0.mp3")));
  EXPECT_EQ(catalogue.CheckBase(), 1);
  EXPECT_EQ(SavedArtists(catalogue), QStringList({"Kept"}));
}

TEST_F(OperationsTest, CheckBaseAnsweredNoOrOnAnEmptyCatalogueChangesNothing) {
  messages.answer = false;
  // -1 says that no check took place, unlike a count of dropped records.
  EXPECT_EQ(catalogue.CheckBase(), -1);
  EXPECT_EQ(catalogue.Count(), 5);
  EXPECT_FALSE(catalogue.Modified());
  messages.answer = true;
  catalogue.Clear();
  EXPECT_EQ(catalogue.CheckBase(), -1);
  EXPECT_FALSE(catalogue.Modified());
}

TEST_F(OperationsTest, DeletingSelectedRowsOfAFilteredViewRemovesExactlyThoseAndSearchesAgain) {
  catalogue.Add(MakeRecord("Extra", "x", 0, "/e.mp3", "1990"));
  catalogue.SetSearchText(Catalogue::FieldYear, "19");
  catalogue.Search();
  catalogue.Add(MakeRecord("Appended", "x", 0, "/a.mp3", "1990"));  // shown, without an Indexes entry
  ASSERT_EQ(Artists(catalogue), QStringList({"Artist 1", "Artist 3", "Extra", "Appended"}));
  // Row 1 is the second hit, Artist 3 at position 3. Row 3 lies behind the three hits of the
  // search and stands for the record added last, position 6.
  EXPECT_EQ(catalogue.PositionOfRow(1), 3);
  EXPECT_EQ(catalogue.PositionOfRow(3), 6);

  // Rows 0, 2 and 3 stand for positions 1, 5 and 6. Rows are not positions here: taken as such,
  // they would remove Artist 0, Artist 2 and Artist 3.
  catalogue.SetSelection({0, 2, 3});
  ASSERT_TRUE(catalogue.DeleteSelected(false));
  EXPECT_EQ(SavedArtists(catalogue), QStringList({"Artist 0", "Artist 2", "Artist 3", "Artist 4"}));
  EXPECT_EQ(Artists(catalogue), QStringList({"Artist 3"}));  // the filter's result again
  // Artist 3 moved from position 3 to 2 when Artist 1 went, so the old index would now point at
  // Artist 4.
  EXPECT_EQ(catalogue.Indexes(), std::vector<qsizetype>({2}));
  EXPECT_TRUE(catalogue.Modified());
  EXPECT_TRUE(catalogue.Selection().empty());
}

TEST_F(OperationsTest, DeletingWithoutAFilterAndDeclinedFileDeletion) {
  // Given out of order on purpose: removing one record must not shift the target of the other.
  catalogue.SetSelection({4, 1});
  ASSERT_TRUE(catalogue.DeleteSelected(false));
  EXPECT_EQ(Artists(catalogue), QStringList({"Artist 0", "Artist 2", "Artist 3"}));
  EXPECT_EQ(SavedArtists(catalogue), Artists(catalogue));

  messages.answer = false;  // "Удалить файл?" answered No
  // Row 0 is Artist 0, whose file exists. A No keeps the record as well as the file.
  catalogue.SetSelection({0});
  EXPECT_FALSE(catalogue.DeleteSelected(true));
  EXPECT_EQ(catalogue.Count(), 3);
  EXPECT_EQ(messages.messages.last().text, QString("Удалить файл?"));
  EXPECT_TRUE(QFile::exists(dir.filePath("t0.mp3")));
}

TEST_F(OperationsTest, PlaylistHoldsTheSelectedRowsOrEveryShownRowWithSecondsRoundedHalfToEven) {
  catalogue.Clear();
  // Exact halves go to the even second: 2500 gives 2 and 3500 gives 4. The neighbours 1499 and
  // 1501 give 1 and 2 as usual.
  const uint32_t durations[] = {2500, 3500, 0, 1499, 1501};
  for (uint32_t ms : durations) catalogue.Add(MakeRecord(QString("  A%1 ").arg(ms), QString("T%1  ").arg(ms), ms));
  CatalogueRecord padded = MakeRecord("x", "y", 1000);
  padded.title.SetRaw("Tagged Title          \0\0\0\0\0\0\0\0", 30);  // an ID3v1 title, space-filled
  padded.artist.SetRaw("Tagged\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 30);
  catalogue.Add(padded);
  const QString path = dir.filePath("out.m3u");
  ASSERT_TRUE(catalogue.WritePlaylist(path));
  QByteArray data;
  ASSERT_TRUE(ReadWholeFile(path, data));
  // Artist and title lose their outer spaces in the #EXTINF line, but the path keeps its own,
  // since a trimmed path would name another file.
  EXPECT_EQ(data, QByteArray("#EXTM3U\r\n"
                             "#EXTINF:2,A2500 - T2500\r\n/music/  A2500  - T2500  .mp3\r\n"
                             "#EXTINF:4,A3500 - T3500\r\n/music/  A3500  - T3500  .mp3\r\n"
                             "#EXTINF:0,A0 - T0\r\n/music/  A0  - T0  .mp3\r\n"
                             "#EXTINF:1,A1499 - T1499\r\n/music/  A1499  - T1499  .mp3\r\n"
                             "#EXTINF:2,A1501 - T1501\r\n/music/  A1501  - T1501  .mp3\r\n"
                             "#EXTINF:1,Tagged - Tagged Title\r\n/music/x - y.mp3\r\n"));

  // Selected as 3, 1 but written as 1, 3: the playlist follows the order of the rows. The second
  // write replaces the first file's contents.
  catalogue.SetSelection({3, 1});
  ASSERT_TRUE(catalogue.WritePlaylist(path));
  ASSERT_TRUE(ReadWholeFile(path, data));
  EXPECT_EQ(data, QByteArray("#EXTM3U\r\n#EXTINF:4,A3500 - T3500\r\n/music/  A3500  - T3500  .mp3\r\n"
                             "#EXTINF:1,A1499 - T1499\r\n/music/  A1499  - T1499  .mp3\r\n"));
  // A missing target folder is not created; the write reports failure.
  EXPECT_FALSE(catalogue.WritePlaylist(dir.filePath("no/such/dir/out.m3u")));
}

}  // namespace
