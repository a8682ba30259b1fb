// The Ogg Vorbis and WMA tag writes, checked with the other tools and byte by byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <unistd.h>

#include "common/tags/ogg_vorbis.h"
#include "common/tags/tests/fixtures.h"
#include "common/tags/wma_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/codepage.h"

using namespace tagfixtures;

namespace {

// Titles and artists are handed to the writer as bytes in the selected code page, so these tests
// need UTF-8 to be set, and they leave it set for whichever test runs next.
class OggWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(codepage::Select("UTF-8")); }
  void TearDown() override { codepage::Select("UTF-8"); }
};

// Demands at least one page, a right checksum on each and numbers that run 0, 1, 2 without a gap.
// That fits files with a single stream, because each stream in an Ogg file numbers its own pages.
// The count is stored before the checks, so a caller gets it even when the answer is false.
bool AllPagesGood(const QByteArray& file, size_t* count = nullptr) {
  const std::vector<PageCheck> pages = CheckOggPages(file);
  if (count) *count = pages.size();
  if (pages.empty()) return false;
  for (size_t i = 0; i < pages.size(); ++i)
    if (!pages[i].checksumGood || pages[i].sequence != i) return false;
  return true;
}

// Start of the third page of a single-stream file.
qint64 ThirdPage(const QByteArray& file) {
  // The second page holds the comment packet in these fixtures, so this is where the part that a
  // rewrite should leave alone begins. A file with fewer than three pages gives -1.
  const std::vector<PageCheck> pages = CheckOggPages(file);
  return pages.size() > 2 ? pages[2].offset : -1;
}

TEST_F(OggWriteTest, RewriteChangesOnlyTheSecondPage) {
  const QString source = OggTagged();
  REQUIRE_FIXTURE(source);
  const QString ogg = CopyTo(source, "w.ogg");
  const QByteArray before = ReadAll(ogg);
  TOggVorbis writer;
  ASSERT_TRUE(writer.ReadFromFile(ogg));
  writer.SetTitle(QString::fromUtf8("Вечер – ночь").toUtf8());
  // The outer blanks are there to be removed: the list below expects "ARTIST=Artist".
  writer.SetArtist("  Artist  ");
  writer.SetComment("A comment");
  ASSERT_TRUE(writer.SaveTag(ogg));

  const QByteArray after = ReadAll(ogg);
  const std::vector<PageCheck> pages = CheckOggPages(after);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_TRUE(AllPagesGood(after));
  EXPECT_EQ(after.left(pages[1].offset), before.left(pages[1].offset));        // first page
  // The new comments still fit on one page, so the later pages keep their numbers and with them
  // their checksums. That is why they can be compared byte for byte.
  EXPECT_EQ(after.mid(ThirdPage(after)), before.mid(ThirdPage(before)));        // every later page
  const QStringList comments = ListVorbisComments(ogg);
  // The new ARTIST and COMMENT are added beside PERFORMER and DESCRIPTION, which only served as
  // fallbacks when reading and are not renamed. The track was not changed, so the file keeps
  // "7/12" although the reader gives 7. The lower-case name "genre" and the unknown CUSTOM entry
  // survive too.
  const QStringList expected = {QString::fromUtf8("TITLE=Вечер – ночь"), "ARTIST=Artist", "ALBUM=Album One",
                                "TRACKNUMBER=7/12", "DATE=2001", "genre=Jazz", "COMMENT=A comment",
                                "PERFORMER=The Band", "DESCRIPTION=Recorded live", "CUSTOM=kept value"};
  EXPECT_EQ(comments, expected);
  EXPECT_TRUE(DecodesCleanly(ogg));

  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_EQ(reader.Title(), QString::fromUtf8("Вечер – ночь").toUtf8());
  EXPECT_EQ(reader.Artist(), "Artist");
  EXPECT_EQ(reader.Vendor(), writer.Vendor());
  EXPECT_EQ(QDir(QFileInfo(ogg).path()).entryList(QDir::Files), QStringList{"w.ogg"});  // no temporary left
}

// A new track number replaces the whole stored text, so "7/12" becomes "9" and the total goes. An
// emptied album is left out of the file and not written as "ALBUM=" with nothing behind it.
TEST_F(OggWriteTest, ChangedTrackNumberAndEmptiedTexts) {
  const QString source = OggTagged();
  REQUIRE_FIXTURE(source);
  const QString ogg = CopyTo(source, "t.ogg");
  TOggVorbis writer;
  ASSERT_TRUE(writer.ReadFromFile(ogg));
  EXPECT_EQ(writer.Track(), 7);
  writer.SetTrack(9);
  writer.SetAlbum("");
  ASSERT_TRUE(writer.SaveTag(ogg));
  const QStringList comments = ListVorbisComments(ogg);
  EXPECT_TRUE(comments.contains("TRACKNUMBER=9"));
  EXPECT_FALSE(comments.join('\n').contains("ALBUM="));
  ASSERT_TRUE(writer.ReadFromFile(ogg));
  writer.SetTrack(0);  // 0 is left out
  ASSERT_TRUE(writer.SaveTag(ogg));
  EXPECT_FALSE(ListVorbisComments(ogg).join('\n').contains("TRACKNUMBER"));
  EXPECT_TRUE(AllPagesGood(ReadAll(ogg)));
}

// A page has at most 255 lacing values of at most 255 bytes each, so it holds 255 * 255 = 65025
// bytes. 150000 bytes fill two pages and part of a third, where there was one before: hence two
// pages more. Every page behind them needs a new number, and as the checksum covers the number, a
// new checksum.
TEST_F(OggWriteTest, PacketOverManyPagesRenumbersTheRest) {
  const QString source = OggTagged();
  REQUIRE_FIXTURE(source);
  const QString ogg = CopyTo(source, "big.ogg");
  const QByteArray original = ReadAll(ogg);
  size_t originalPages = 0;
  ASSERT_TRUE(AllPagesGood(original, &originalPages));

  // 150 000 bytes need more than 255 lacing values: the packet spreads over three pages.
  TOggVorbis writer;
  ASSERT_TRUE(writer.ReadFromFile(ogg));
  writer.SetTitle(QByteArray(150000, 'x'));
  ASSERT_TRUE(writer.SaveTag(ogg));
  const QByteArray big = ReadAll(ogg);
  size_t bigPages = 0;
  EXPECT_TRUE(AllPagesGood(big, &bigPages));
  EXPECT_EQ(bigPages, originalPages + 2);
  EXPECT_TRUE(DecodesCleanly(ogg));
  EXPECT_TRUE(ListVorbisComments(ogg).contains("TITLE=" + QString(150000, 'x')));
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  // The file holds the whole title, as the listing above confirms, but the reader looks at the
  // first 250 bytes of a comment only, and "TITLE=" takes 6 of them.
  EXPECT_EQ(reader.Title(), QByteArray(244, 'x'));
  EXPECT_EQ(reader.Album(), "Album One");  // the comments after the long one are found

  // And back: one page again, the later pages as they were at first.
  ASSERT_TRUE(writer.ReadFromFile(ogg));
  writer.SetTitle("Short");
  ASSERT_TRUE(writer.SaveTag(ogg));
  const QByteArray back = ReadAll(ogg);
  size_t backPages = 0;
  EXPECT_TRUE(AllPagesGood(back, &backPages));
  EXPECT_EQ(backPages, originalPages);
  // Shrinking back has to undo the shift of the page numbers as well. The later pages equal the
  // original ones only if both number and checksum have returned to their old values.
  EXPECT_EQ(back.mid(ThirdPage(back)), original.mid(ThirdPage(original)));
  EXPECT_TRUE(DecodesCleanly(ogg));
}

// These samples spread their header packets over pages in ways the fixtures do not. Only the
// checksums are checked here, not the page numbers, and decoding is compared with the state before
// the write, so a sample that did not decode cleanly to begin with does not fail the test.
TEST_F(OggWriteTest, SampleFilesWithLongPackets) {
  for (const char* name : {"mutagen/multipagecomment.ogg", "mutagen/multipage-setup.ogg", "taglib/test.ogg"}) {
    const QString data = testsupport::TestDataFile(name);
    if (data.isEmpty()) continue;
    const QString ogg = CopyTo(data, "s.ogg");
    const QStringList before = ListVorbisComments(ogg);
    const bool decodedBefore = DecodesCleanly(ogg);
    TOggVorbis writer;
    ASSERT_TRUE(writer.ReadFromFile(ogg)) << name;
    writer.SetTitle("New title");
    ASSERT_TRUE(writer.SaveTag(ogg)) << name;
    EXPECT_EQ(DecodesCleanly(ogg), decodedBefore) << name;
    const std::vector<PageCheck> pages = CheckOggPages(ReadAll(ogg));
    EXPECT_TRUE(std::all_of(pages.begin(), pages.end(), [](const PageCheck& p) { return p.checksumGood; })) << name;
    QStringList after = ListVorbisComments(ogg);
    EXPECT_TRUE(after.contains("TITLE=New title")) << name;
    // Every other comment is still there.
    for (const QString& c : before)
      if (!c.startsWith("TITLE=", Qt::CaseInsensitive)) { EXPECT_TRUE(after.contains(c)) << name << " lost " << c.left(40).toStdString(); }
  }
}

TEST_F(OggWriteTest, FailuresLeaveTheFileAlone) {
  const QString source = OggTagged();
  REQUIRE_FIXTURE(source);
  TOggVorbis writer;
  // The writer is loaded from a good file and then told to save into others. The failures below
  // therefore come from the target file, which SaveTag has to read for itself.
  ASSERT_TRUE(writer.ReadFromFile(source));
  const QString folder = NewFolder();
  EXPECT_FALSE(writer.SaveTag(folder + "missing.ogg"));
  EXPECT_FALSE(QFile::exists(folder + "missing.ogg"));

  const QByteArray good = ReadAll(source);
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"garbage", QByteArray(5000, 'g')},
      {"cut", good.left(ThirdPage(good) - 10)},  // the comment page breaks off
      {"nocomment", QByteArray(good).replace(good.indexOf("\003vorbis"), 7, "\003vorbiZ")},
  };
  for (const Case& c : cases) {
    const QString path = folder + c.name + ".ogg";
    ASSERT_TRUE(WriteAll(path, c.bytes));
    EXPECT_FALSE(writer.SaveTag(path)) << c.name;
    EXPECT_EQ(ReadAll(path), c.bytes) << c.name;
  }
  // Just the three files written above may be there. A fourth would be a temporary left by a
  // failed save, or the missing file created after all.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);

  // A read-only file is made writable and rewritten; a folder that cannot be written fails.
  const QString readOnly = CopyTo(source, "ro.ogg");
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
  EXPECT_TRUE(writer.SaveTag(readOnly));
  // Root may write in spite of the permissions, so the locked folder would not stop it and this
  // part is left out.
  if (::geteuid() != 0) {
    const QString locked = CopyTo(source, "locked.ogg");
    const QString dir = QFileInfo(locked).path();
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_FALSE(writer.SaveTag(locked));
    // The folder gets its write permission back before the comparison, because without it the file
    // inside could not be deleted later.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(locked), good);
  }
}

// --- WMA ---------------------------------------------------------------------------------

struct ObjectAt {
  // The 16 bytes as they are stored in the file, to be compared with what AsfGuid returns.
  QByteArray guid;
  // The position counts from the start of the file. The size includes the object's own 24 bytes of
  // GUID and length, so position + size is where the next object starts.
  qint64 position, size;
};

// Walks the objects inside the ASF header. The header itself has a 16-byte GUID, its size in 8
// bytes at 16, the object count in 4 bytes at 24 and 2 more bytes, so the first object is at 30.
// The file must be long enough to hold the count.
std::vector<ObjectAt> HeaderObjects(const QByteArray& file) {
  std::vector<ObjectAt> objects;
  const qint64 count = qFromLittleEndian<quint32>(file.constData() + 24);
  qint64 p = 30;
  for (qint64 i = 0; i < count && p + 24 <= file.size(); ++i) {
    const qint64 size = qFromLittleEndian<quint64>(file.constData() + p + 16);
    objects.push_back({file.mid(p, 16), p, size});
    // An object cannot be smaller than its own 24-byte header. Such a size would lead to a
    // position in the middle of an object, or backwards if it turns negative, so the walk ends
    // there with the object already recorded.
    if (size < 24) break;
    p += size;
  }
  return objects;
}

// These are the extended content description, the content description and the data object of an
// ASF file. The first two hold the tags, and the third comes straight after the header.
const QByteArray kEcd = AsfGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
const QByteArray kCd = AsfGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
const QByteArray kData = AsfGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");

// Checks what has to agree after the header has changed its length: the header size leads exactly
// to the data object, the data is unchanged, and the objects counted in the header fill it to its
// last byte. It returns nothing because ASSERT needs a void function.
void ExpectConsistent(const QByteArray& file, const QByteArray& originalData) {
  const qint64 headerSize = qFromLittleEndian<quint64>(file.constData() + 16);
  ASSERT_LT(headerSize, file.size());
  EXPECT_EQ(file.mid(headerSize, 16), kData);
  EXPECT_EQ(file.mid(headerSize), originalData);
  const std::vector<ObjectAt> objects = HeaderObjects(file);
  ASSERT_FALSE(objects.empty());
  // Fails when the object count was not raised for an added object, or when bytes are left over
  // behind the last one.
  EXPECT_EQ(objects.back().position + objects.back().size, headerSize);
  for (const ObjectAt& o : objects)
    if (o.guid == AsfGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365")) {
      // The file properties object stores the length of the whole file after its 24-byte object
      // header and a 16-byte file id, hence offset 40. A header without this object simply skips
      // the check.
      EXPECT_EQ(qFromLittleEndian<quint64>(file.constData() + o.position + 40), quint64(file.size()));
    }
}

// Everything behind the header, found through the header size at offset 16. It has to be taken
// from the bytes as they were before the save to be of use for the comparison.
QByteArray DataOf(const QByteArray& file) { return file.mid(qFromLittleEndian<quint64>(file.constData() + 16)); }

// Six texts are replaced, and the attribute "wm/custom" is not among those the writer knows, so
// its survival shows that foreign attributes are carried over.
TEST(WmaWrite, FfmpegFileKeepsWhatItDoesNotWrite) {
  const QString source = WmaTagged();
  REQUIRE_FIXTURE(source);
  const QString wma = CopyTo(source, "w.wma");
  const QByteArray before = ReadAll(wma);
  TWMA writer;
  ASSERT_TRUE(writer.ReadFromFile(wma));
  writer.SetTag(kWmaTitle, QString::fromUtf8("Заголовок"));
  writer.SetTag(kWmaAuthor, "New Author");
  writer.SetTag(kWmaAlbum, "New Album");
  writer.SetTag(kWmaYear, "2024");
  writer.SetTag(kWmaDescription, "New comment");
  writer.SetTag(kWmaGenre, "Rock");
  ASSERT_TRUE(writer.SaveTag(wma));
  const QByteArray after = ReadAll(wma);
  ExpectConsistent(after, DataOf(before));
  EXPECT_TRUE(DecodesCleanly(wma));
  const QStringList tags = ProbeTags(wma);
  for (const QString& t : {QString::fromUtf8("title=Заголовок"), QString("artist=New Author"), QString("album=New Album"),
                           QString("genre=Rock"), QString("comment=New comment"), QString("wm/custom=keep me")})
    EXPECT_TRUE(tags.contains(t)) << t.toStdString() << "\n" << tags.join('\n').toStdString();

  TWMA reader;
  ASSERT_TRUE(reader.ReadFromFile(wma));
  EXPECT_EQ(reader.Tag(kWmaTitle), QString::fromUtf8("Заголовок"));
  EXPECT_EQ(reader.Tag(kWmaYear), "2024");
  EXPECT_EQ(reader.SampleRate(), 22050u);
  EXPECT_EQ(QDir(QFileInfo(wma).path()).entryList(QDir::Files), QStringList{"w.wma"});
}

TEST(WmaWrite, ObjectOrderAndMissingObjects) {
  const std::vector<AsfAttribute> attributes = {
      {"WM/Year", 0, AsfString("1990")},
      {"Unknown/" + QString(1100, 'n'), 0, AsfString(QString(17000, 'v'))},  // over the read limits
      {"WM/TrackNumber", 3, QByteArray("\x05\x00\x00\x00", 4)},
      {"WM/Lyrics", 0, AsfString(QString(6000, 'l'))},
      {"WM/Picture", 1, QByteArray(300, '\x7f')},
  };
  struct Case {
    const char* name;
    std::vector<QByteArray> objects;
    // With false the header starts with the first object of the list and has no file properties
    // object, which puts the extended object at offset 30.
    bool filePropertiesFirst = true;  // else the objects are the whole header, in this order
  } cases[] = {
      {"cd-first", {AsfContentDescription("T", "A", "C", "D", "R"), AsfStreamProperties(2, 44100, 8000),
                    AsfExtendedContent(attributes)}},
      // The extended object is the very first header object and there is no content object.
      {"ecd-at-start-no-cd", {AsfExtendedContent(attributes), AsfStreamProperties(2, 44100, 8000)}, false},
      {"ecd-first", {AsfExtendedContent(attributes), AsfStreamProperties(2, 44100, 8000),
                     AsfContentDescription("T", "A", "C", "D", "R")}},
      {"no-cd", {AsfStreamProperties(2, 44100, 8000), AsfExtendedContent(attributes)}},
      {"none", {AsfStreamProperties(2, 44100, 8000)}},
  };
  for (const Case& c : cases) {
    const QString path = NewFolder() + c.name + ".wma";
    const QByteArray original =
        c.filePropertiesFirst ? AsfFile(c.objects) : AsfHeader(c.objects) + AsfDataObject(300);
    ASSERT_TRUE(WriteAll(path, original));
    const qint64 oldCount = qFromLittleEndian<quint32>(original.constData() + 24);
    TWMA writer;
    ASSERT_TRUE(writer.ReadFromFile(path));
    writer.SetTag(kWmaTitle, "New");
    writer.SetTag(kWmaYear, "2001");
    ASSERT_TRUE(writer.SaveTag(path)) << c.name;
    const QByteArray file = ReadAll(path);
    ExpectConsistent(file, DataOf(original));
    const std::vector<ObjectAt> objects = HeaderObjects(file);
    auto indexOf = [&](const QByteArray& guid) {
      for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].guid == guid) return int(i);
      return -1;
    };
    const bool hadEcd = std::any_of(c.objects.begin(), c.objects.end(), [](const QByteArray& o) { return o.left(16) == kEcd; });
    const bool hadCd = std::any_of(c.objects.begin(), c.objects.end(), [](const QByteArray& o) { return o.left(16) == kCd; });
    // The header gains one object for each of the two tag objects that was absent: none for
    // "cd-first", one for "no-cd" and two for "none".
    EXPECT_EQ(qint64(objects.size()), oldCount + (hadEcd ? 0 : 1) + (hadCd ? 0 : 1)) << c.name;
    ASSERT_GE(indexOf(kEcd), 0) << c.name;
    // The order matters to a reader in which the later object wins: the content description then
    // has the last word on a text that both objects carry.
    EXPECT_LT(indexOf(kEcd), indexOf(kCd)) << c.name;  // the extended object first

    TWMA reader;
    ASSERT_TRUE(reader.ReadFromFile(path));
    EXPECT_EQ(reader.Tag(kWmaTitle), "New") << c.name;
    EXPECT_EQ(reader.Tag(kWmaYear), "2001") << c.name;
    EXPECT_EQ(reader.SampleRate(), 44100u) << c.name;
    if (hadCd) { EXPECT_EQ(reader.Tag(kWmaCopyright), "C") << c.name; }
    if (hadEcd) {
      // Attributes over the read limits, and the stored track number, come through byte for byte.
      const QByteArray ecd = file.mid(objects[indexOf(kEcd)].position, objects[indexOf(kEcd)].size);
      for (const AsfAttribute& a : attributes) {
        if (a.name == "WM/Year") continue;
        // In the file the name is followed by its value type in two little-endian bytes, so the
        // type byte and a zero are appended before searching. This shows that the type was kept
        // along with the name.
        QByteArray raw = AsfString(a.name);
        EXPECT_TRUE(ecd.contains(raw + QByteArray(1, char(a.type)) + '\0')) << c.name << " " << a.name.left(20).toStdString();
        EXPECT_TRUE(ecd.contains(a.value)) << c.name << " " << a.name.left(20).toStdString();
      }
      // The old year must be gone and not stand beside the new one as a second WM/Year.
      EXPECT_FALSE(ecd.contains(AsfString("1990"))) << c.name;
    }
  }
}

TEST(WmaWrite, NonAsfAndBrokenFiles) {
  TWMA writer;
  const QString folder = NewFolder();
  const QString text = folder + "plain.wma";
  ASSERT_TRUE(WriteAll(text, QByteArray(200, 'p')));
  EXPECT_TRUE(writer.SaveTag(text));  // not ASF: left alone, success
  EXPECT_EQ(ReadAll(text), QByteArray(200, 'p'));
  EXPECT_FALSE(writer.SaveTag(folder + "missing.wma"));

  const QByteArray good = AsfFile({AsfStreamProperties(1, 8000, 1000), AsfContentDescription("T", "", "", "", "")});
  QByteArray noData = good;
  // Without its GUID the data object cannot be recognised behind the header, so the save has to
  // refuse. The tags can still be read, which is why the read before it is expected to succeed.
  noData.replace(noData.indexOf(kData), 16, QByteArray(16, '\0'));
  QByteArray badAttributes = AsfFile({AsfExtendedContent({{"WM/Year", 0, AsfString("1")}})});
  // The offset is the sum of the 30 header bytes, the 104 bytes of the file properties object and
  // the 24 bytes that open the extended object. The count then says 9 where one attribute exists.
  badAttributes[30 + 104 + 24] = '\x09';  // attribute count past the object's end
  for (const QByteArray& bytes : {noData, badAttributes}) {
    const QString path = NewFolder() + "b.wma";
    ASSERT_TRUE(WriteAll(path, bytes));
    ASSERT_TRUE(writer.ReadFromFile(path));
    writer.SetTag(kWmaTitle, "x");
    EXPECT_FALSE(writer.SaveTag(path));
    EXPECT_EQ(ReadAll(path), bytes);
  }
}

TEST(WmaWrite, SampleFiles) {
  for (const char* name : {"taglib/silence-1.wma", "mutagen/issue_29.wma", "taglib/real_example.wma"}) {
    const QString data = testsupport::TestDataFile(name);
    if (data.isEmpty()) continue;
    const QString wma = CopyTo(data, "s.wma");
    const QByteArray before = ReadAll(wma);
    TWMA writer;
    ASSERT_TRUE(writer.ReadFromFile(wma)) << name;
    // A copy taken before the title is changed, to compare the other fields with after the save.
    const TTagData old = writer.TagData();
    writer.SetTag(kWmaTitle, "Renamed");
    ASSERT_TRUE(writer.SaveTag(wma)) << name;
    ExpectConsistent(ReadAll(wma), DataOf(before));
    TWMA reader;
    ASSERT_TRUE(reader.ReadFromFile(wma));
    EXPECT_EQ(reader.Tag(kWmaTitle), "Renamed") << name;
    // The loop starts at 1 to pass over the title, the one text changed on purpose.
    for (int i = 1; i < kWmaTagCount; ++i) {
      // A genre id that was empty is allowed to differ after the save. One that had a text has to
      // come back as it was, like the other fields.
      if (i == kWmaGenreId && old[i].isEmpty()) continue;
      EXPECT_EQ(reader.Tag(i), old[i]) << name << " tag " << i;
    }
    if (testsupport::HaveTool("ffprobe")) { EXPECT_TRUE(ProbeTags(wma).contains("title=Renamed")) << name; }
  }
}

}  // namespace
