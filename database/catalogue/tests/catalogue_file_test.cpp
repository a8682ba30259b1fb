// The 424-byte record, the ".dfs" file, Load/Save of the catalogue and the JSON dump line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/catalogue_dump.h"
#include "database/catalogue/catalogue_file.h"
#include "database/catalogue/tests/catalogue_fixtures.h"

using cataloguetest::MakeRecord;
using cataloguetest::SavedArtists;

namespace {

// Checks how the catalogue is stored, from the bytes of one record up to whole files: the fixed
// layout, both ways of reading, replacement on writing, Load and Save of Catalogue, and the JSON
// line. Most files are built from CatalogueRecordBytes or WriteCatalogueFile and compared with
// expected bytes or reloaded values. DirtyRecord is the shared sample, whose garbage past each
// length must not reach a file. Where messages matter they are captured, so a test can require
// exactly one or none.
QByteArray FileBytes(const QString& path) {
  QByteArray data;
  ReadWholeFile(path, data);
  return data;
}

// WriteOnly truncates, so a path can be reused from case to case. The data is flushed when `f` is
// destroyed on return. A failed assertion leaves only this helper; the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// A record as Windows left it: garbage past every length, an ID3v1 title kept at full width with
// zero bytes after the text.
CatalogueRecord DirtyRecord() {
  CatalogueRecord r;
  // Every byte not set below stays 0xAB, so a byte the writer fails to zero shows up in the
  // comparison.
  std::memset(&r, 0xAB, sizeof r);
  // The stored length is 30 although the text has 5 letters: the zero bytes count towards the
  // length but end the text.
  r.title.SetRaw("Intro\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 30);
  r.artist.length = 3;
  std::memcpy(r.artist.chars, "ABC", 3);
  // Only the length says the album is empty; its characters are still garbage.
  r.album.length = 0;
  r.year.length = 4;
  std::memcpy(r.year.chars, "1999", 4);
  r.comment.length = 2;
  std::memcpy(r.comment.chars, "ok", 2);
  r.genre.length = 4;
  std::memcpy(r.genre.chars, "Rock", 4);
  r.file.length = 12;
  std::memcpy(r.file.chars, "/m/intro.mp3", 12);
  // Four different bytes in each number, so a wrong byte order cannot go unnoticed.
  r.duration = 0x01020304;
  r.size = 0xA0B0C0D0;
  return r;
}

// A text field is a length byte followed by its characters. Title, artist and album take 31 bytes
// each (up to 93), year 5 (98), comment 31 (129), genre 31 (160), file 256 (416), then two
// four-byte numbers end the record at 424.
TEST(CatalogueRecordTest, WrittenBytesKeepEveryValueAtItsOffsetAndZeroThePastLengthBytes) {
  const QByteArray bytes = CatalogueRecordBytes(DirtyRecord());
  ASSERT_EQ(bytes.size(), 424);
  EXPECT_EQ(bytes.mid(0, 31), QByteArray("\x1e" "Intro", 6) + QByteArray(25, '\0'));
  // The literal is split because \x takes every hex digit after it: "\x03ABC" would be one escape,
  // not four characters.
  EXPECT_EQ(bytes.mid(31, 31), QByteArray("\x03" "ABC", 4) + QByteArray(27, '\0'));
  EXPECT_EQ(bytes.mid(62, 31), QByteArray(31, '\0'));
  EXPECT_EQ(bytes.mid(93, 5), QByteArray("\x04" "1999"));
  EXPECT_EQ(bytes.mid(98, 3), QByteArray("\x02" "ok"));
  EXPECT_EQ(bytes.mid(129, 5), QByteArray("\x04" "Rock"));
  EXPECT_EQ(bytes.mid(160, 13), QByteArray("\x0c" "/m/intro.mp3"));
  // The rest of the file field: 160 + 13 = 173, and 256 - 13 = 243 bytes up to offset 416.
  EXPECT_EQ(bytes.mid(173, 243), QByteArray(243, '\0'));
  // Duration, then size, each with its lowest byte first: 0x01020304 is stored as 04 03 02 01.
  EXPECT_EQ(bytes.mid(416, 8), QByteArray("\x04\x03\x02\x01\xd0\xc0\xb0\xa0", 8));
}

TEST(CatalogueRecordTest, TextStopsAtTheLengthOrTheFirstZeroAndAnOversizedLengthIsClamped) {
  CatalogueRecord r = DirtyRecord();
  EXPECT_EQ(r.title.Bytes(), QByteArray("Intro"));
  EXPECT_EQ(r.title.length, 30);  // the tag's full width stays stored
  EXPECT_TRUE(r.album.IsEmpty());
  r.year.length = 200;  // a corrupt length byte never reads past the field
  EXPECT_EQ(r.year.Bytes(), QByteArray("1999"));
  r.title.SetRaw("Trailing  ", 10);
  EXPECT_EQ(r.title.Text(), QString("Trailing  "));  // not trimmed
  // 300 characters are cut to 255, the most a one-byte length can hold.
  r.file.SetText(QString(300, u'x'));
  EXPECT_EQ(r.file.length, 255);
  EXPECT_TRUE(r.IsMarkedForRemoval() == false);
  r.file.SetText("NO");
  EXPECT_TRUE(r.IsMarkedForRemoval());
}

// The file read in place into `records` (sized by the prepare call).
static CatalogueReadResult ReadInPlace(const QString& path, std::vector<CatalogueRecord>& records) {
  qsizetype count = -1;
  const CatalogueReadResult result = ReadCatalogueFileInPlace(
      path,
      [&](qsizetype expected) -> CatalogueRecordPlace {
        // The vector gets its full size before any place is handed out and is not resized until
        // the read has ended, so the pointers stay valid while it is being filled.
        records.assign(static_cast<size_t>(expected), CatalogueRecord{});
        return [&records](qsizetype i) { return &records[static_cast<size_t>(i)]; };
      },
      &count);
  // Relies on the reader setting `count` for Missing and Failed too: left at -1 it would become a
  // huge size and resize would throw.
  records.resize(static_cast<size_t>(count));
  return result;
}

TEST(CatalogueFileTest, ReadsWholeRecordsAndIgnoresAShortRemainder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("base.dfs");
  // Shared by all the cases, so records left over from a longer file would show as a wrong count.
  std::vector<CatalogueRecord> records;
  struct Case {
    int whole;
    int remainder;
  };
  // A remainder of 423 bytes is one short of a record: 2 * 424 + 423 = 1271 bytes still give 2
  // records.
  for (const Case c : {Case{0, 0}, Case{0, 423}, Case{3, 0}, Case{3, 1}, Case{2, 423}}) {
    QByteArray data;
    for (int i = 0; i < c.whole; ++i)
      data += CatalogueRecordBytes(MakeRecord(QString("Artist %1").arg(i), "T", 1000u * i));
    data += QByteArray(c.remainder, '\x7f');
    WriteBytes(path, data);
    ASSERT_EQ(ReadCatalogueFile(path, records), CatalogueReadResult::Read);
    ASSERT_EQ(static_cast<int>(records.size()), c.whole) << c.whole << "+" << c.remainder;
    if (c.whole) {
      EXPECT_EQ(records.back().artist.Text(), QString("Artist %1").arg(c.whole - 1));
    }
    EXPECT_EQ(ParseCatalogueBytes(data).size(), records.size());
    std::vector<CatalogueRecord> placed;
    ASSERT_EQ(ReadInPlace(path, placed), CatalogueReadResult::Read);
    EXPECT_EQ(static_cast<int>(placed.size()), c.whole);
  }
  // Several pieces read on several threads: every record lands in its own place.
  {
    const int n = 2 * 16384 + 3;
    std::vector<CatalogueRecord> many;
    for (int i = 0; i < n; ++i) many.push_back(MakeRecord(QString("Artist %1").arg(i), "T", 1000u * i));
    ASSERT_TRUE(WriteCatalogueFile(path, many));
    QFile tail(path);
    ASSERT_TRUE(tail.open(QIODevice::Append));
    tail.write(QByteArray(100, '\x7f'));
    tail.close();
    std::vector<CatalogueRecord> placed;
    ASSERT_EQ(ReadInPlace(path, placed), CatalogueReadResult::Read);
    ASSERT_EQ(placed.size(), many.size());
    // Every 997th record is sampled, the last at 31904, so the final record (32770) is checked
    // separately.
    for (int i = 0; i < n; i += 997) EXPECT_EQ(placed[static_cast<size_t>(i)].artist.Text(), QString("Artist %1").arg(i));
    EXPECT_EQ(placed.back().artist.Text(), QString("Artist %1").arg(n - 1));
  }
  // `records` still holds the two records of the last case, so this also shows that a missing file
  // empties it.
  EXPECT_EQ(ReadCatalogueFile(dir.filePath("none.dfs"), records), CatalogueReadResult::Missing);
  EXPECT_TRUE(records.empty());
  QString error;
  EXPECT_EQ(ReadCatalogueFile(dir.path(), records, -1, &error), CatalogueReadResult::Failed);  // a folder
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadInPlace(dir.filePath("none.dfs"), records), CatalogueReadResult::Missing);
  EXPECT_EQ(ReadInPlace(dir.path(), records), CatalogueReadResult::Failed);
}

TEST(CatalogueFileTest, MaxRecordsReadsOnlyTheFirstOnes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("base.dfs");
  std::vector<CatalogueRecord> five(5, MakeRecord("A", "T"));
  ASSERT_TRUE(WriteCatalogueFile(path, five));
  std::vector<CatalogueRecord> records;
  ASSERT_EQ(ReadCatalogueFile(path, records, 3), CatalogueReadResult::Read);
  EXPECT_EQ(records.size(), 3u);
}

// The file is written in chunks of records: a catalogue of several chunks comes out whole, in
// order, through a symbolic link and with the replaced file's permissions; a write that fails
// half way leaves the old file and no temporary file.
TEST(CatalogueFileTest, ALargeCatalogueIsWrittenWholeAndAFailureHalfWayKeepsTheOldFile) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("real"));
  const QString target = dir.filePath("real/base.dfs");
  const QString link = dir.filePath("base.dfs");
  // An old file has to be there first, for its permissions to be kept and its contents to be
  // replaced.
  ASSERT_TRUE(WriteCatalogueFile(target, std::vector<CatalogueRecord>{DirtyRecord()}));
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);

  std::vector<CatalogueRecord> records;
  QByteArray expected;
  // 16389 records; every third one is a dirty record, so the zeroing of unused bytes is tested all
  // through the file.
  for (int i = 0; i < 2 * 8192 + 5; ++i) {
    CatalogueRecord r = i % 3 ? MakeRecord(QString("Artist %1").arg(i), "T", static_cast<uint32_t>(i)) : DirtyRecord();
    // The index is kept in `size`, so a record that is lost or out of order can be recognised
    // after loading.
    r.size = static_cast<uint32_t>(i);
    records.push_back(r);
    expected += CatalogueRecordBytes(r);
  }
  QString error;
  ASSERT_TRUE(WriteCatalogueFile(link, records, &error)) << error.toStdString();
  EXPECT_EQ(FileBytes(target), expected);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  {
    // The 100 extra bytes are less than a record, so Load must give the same count as without
    // them.
    WriteBytes(dir.filePath("tail.dfs"), expected + QByteArray(100, 'x'));  // a piece of a record at the end
    Catalogue loaded;
    ASSERT_TRUE(loaded.Load(dir.filePath("tail.dfs")));
    ASSERT_EQ(loaded.Count(), static_cast<qsizetype>(records.size()));
    for (qsizetype i = 0; i < loaded.Count(); i += 997) EXPECT_EQ(loaded.Record(i).size, static_cast<uint32_t>(i));
    EXPECT_EQ(CatalogueRecordBytes(loaded.Record(loaded.Count() - 1)), CatalogueRecordBytes(records.back()));
  }
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // The file-size limit stands in for a full disk during the second chunk.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that
  // WriteCatalogueFile can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // The first 8192 records (3473408 bytes) fit, and the limit is hit 1000 bytes later, inside the
  // third record after them. Only the soft limit is lowered, so it can be raised again without
  // privileges.
  limited.rlim_cur = 8192 * 424 + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Makes the new contents differ from the old, otherwise the comparison below could not tell
  // whether the file was replaced.
  records.push_back(MakeRecord("One more", "T"));
  const bool written = WriteCatalogueFile(link, records, &error);
  // The limit holds for the whole process, so it is put back before the checks and the tests that
  // follow.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(FileBytes(target), expected);
  // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
  // The link lies one folder up and is not in this list.
  EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList({"base.dfs"}));
}

TEST(CatalogueLoadSaveTest, SaveAndLoadAreByteIdenticalAndAnEmptyCatalogueIsAnEmptyFile) {
  testsupport::CapturedMessages messages;
  QTemporaryDir dir;
  const QString original = dir.filePath("original.dfs");
  const QString copy = dir.filePath("copy.dfs");
  // Starts from bytes already zeroed past the lengths: Save writes them that way, so raw garbage
  // could not come back identical.
  const QByteArray clean = CatalogueRecordBytes(DirtyRecord());
  WriteBytes(original, clean + CatalogueRecordBytes(MakeRecord("Б", "Второй", 1500)));

  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(original));
  ASSERT_EQ(catalogue.Count(), 2);
  EXPECT_EQ(catalogue.BFName(), original);
  EXPECT_EQ(catalogue.Record(0).title.Text(), QString("Intro"));
  ASSERT_TRUE(catalogue.Save(copy));
  EXPECT_EQ(FileBytes(copy), FileBytes(original));
  // Save to another path moves BFName to it, as Load did with the original.
  EXPECT_EQ(catalogue.BFName(), copy);

  catalogue.Clear();
  ASSERT_TRUE(catalogue.Save(copy));
  EXPECT_TRUE(QFile::exists(copy));
  EXPECT_EQ(QFileInfo(copy).size(), 0);
  ASSERT_TRUE(catalogue.Load(copy));
  EXPECT_EQ(catalogue.Count(), 0);

  ASSERT_TRUE(catalogue.Load(dir.filePath("missing.dfs")));  // empty, no message
  EXPECT_EQ(catalogue.Count(), 0);
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST(CatalogueLoadSaveTest, SavingWithAFilterShownWritesTheWholeCatalogue) {
  QTemporaryDir dir;
  Catalogue catalogue;
  for (const char* artist : {"Abba", "Beatles", "Queen", "Abba"}) catalogue.Add(MakeRecord(artist, "Song"));
  catalogue.SetSearchText(Catalogue::FieldArtist, "abba");
  catalogue.Search();
  // Two rows are shown of four records; the reloaded file must still hold all four, in the order
  // they were added.
  ASSERT_EQ(catalogue.RowCount(), 2);
  ASSERT_TRUE(catalogue.Save(dir.filePath("b.dfs")));
  Catalogue reloaded;
  ASSERT_TRUE(reloaded.Load(dir.filePath("b.dfs")));
  EXPECT_EQ(SavedArtists(reloaded), QStringList({"Abba", "Beatles", "Queen", "Abba"}));
}

TEST(CatalogueLoadSaveTest, ModifiedFlagIsClearedByLoadAndSaveAndLoadDiscardsUnsavedChanges) {
  QTemporaryDir dir;
  const QString path = dir.filePath("b.dfs");
  Catalogue catalogue;
  catalogue.Add(MakeRecord("A", "1"));
  // Set by hand, so the test of clearing it does not depend on whether Add sets the flag.
  catalogue.SetModified(true);
  ASSERT_TRUE(catalogue.Save(path));
  EXPECT_FALSE(catalogue.Modified());
  catalogue.Add(MakeRecord("B", "2"));
  catalogue.SetModified(true);
  ASSERT_TRUE(catalogue.Load(path));
  EXPECT_FALSE(catalogue.Modified());
  // "B" was added after the save, so it existed only in memory and Load drops it.
  EXPECT_EQ(SavedArtists(catalogue), QStringList({"A"}));
  EXPECT_EQ(catalogue.BaseLabel(), path);
  EXPECT_EQ(catalogue.FileCountText(), QString("1"));
}

// A save that cannot be written leaves the old file, the flag and BFName: closing still asks.
TEST(CatalogueLoadSaveTest, AFailedSaveKeepsTheOldFileTheModifiedFlagAndBFName) {
  testsupport::CapturedMessages messages;
  QTemporaryDir dir;
  const QString good = dir.filePath("good.dfs");
  Catalogue catalogue;
  catalogue.Add(MakeRecord("A", "1"));
  ASSERT_TRUE(catalogue.Save(good));
  const QByteArray before = FileBytes(good);
  catalogue.Add(MakeRecord("B", "2"));
  catalogue.SetModified(true);

  ASSERT_FALSE(catalogue.Save(dir.filePath("no/such/folder/x.dfs")));
  EXPECT_TRUE(catalogue.Modified());
  // The name stays at the last file that was written, unlike after a successful save to a new
  // path.
  EXPECT_EQ(catalogue.BFName(), good);
  EXPECT_EQ(catalogue.BaseLabel(), good);
  // An ASSERT, because the next line reads the first message and must not run on an empty list.
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);
  EXPECT_EQ(FileBytes(good), before);
}

TEST(CatalogueLoadSaveTest, AFileThatCannotBeReadLeavesTheOpenCatalogue) {
  testsupport::CapturedMessages messages;
  QTemporaryDir dir;
  Catalogue catalogue;
  catalogue.Add(MakeRecord("Kept", "1"));
  catalogue.SetBFName(dir.filePath("open.dfs"));
  catalogue.SetModified(true);
  // Unlike a missing file, which loads as an empty catalogue and returns true, an unreadable one
  // returns false and changes neither records, name nor flag.
  EXPECT_FALSE(catalogue.Load(dir.path()));  // a folder cannot be read as a file
  EXPECT_EQ(SavedArtists(catalogue), QStringList({"Kept"}));
  EXPECT_EQ(catalogue.BFName(), dir.filePath("open.dfs"));
  EXPECT_TRUE(catalogue.Modified());
  EXPECT_EQ(messages.messages.size(), 1);
}

TEST(CatalogueDumpTest, JsonLineHoldsTheTextsUpToTheirFirstZeroUntrimmedAndTheNumbers) {
  CatalogueRecord r = DirtyRecord();
  // Has outer spaces, which must be kept, and a quote and a backslash, which JSON must escape.
  r.comment.SetText(" \"q\" \\ ");
  r.artist.SetText("Кино");
  // The keys follow the order of the fields in the record. 0x01020304 is 16909060; 0xA0B0C0D0 is
  // 2695938256, above the signed 32-bit range, so a size printed as signed would come out
  // negative.
  EXPECT_EQ(CatalogueRecordJson(r),
            QByteArray("{\"title\":\"Intro\",\"artist\":\"Кино\",\"album\":\"\",\"year\":\"1999\","
                       "\"comment\":\" \\\"q\\\" \\\\ \",\"genre\":\"Rock\",\"file\":\"/m/intro.mp3\","
                       "\"duration_ms\":16909060,\"size\":2695938256}"));
}

}  // namespace
