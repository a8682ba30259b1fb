// GetFileInfo, SetFileTag with ID3v1, ParseFileName, the genre names and the description line.
#include "common/tags/file_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "common/tags/tests/fixtures.h"
#include "common/testsupport/testsupport.h"
#include "common/util/codepage.h"

using namespace tagfixtures;

namespace {

// Checks reading and writing the tags of MP3, WAV, Ogg and WMA files through one fixed-size
// record, along with file-name parsing, the genre names and the description line. Tests that write
// work on a copy: they fill or read a TagRecord, pass it to SetFileTag, and compare the raw bytes
// or a listing of the file's tags. The fixture selects UTF-8 before and after each test, because
// one test switches to CP1251 and field texts depend on the selected code page. It also captures
// reported messages, so a quiet failure can be told from a reported one.
class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(codepage::Select("UTF-8")); }
  void TearDown() override { codepage::Select("UTF-8"); }
  testsupport::CapturedMessages messages;
};

// The marker is copied as three bytes without a terminator, so it must be at least three bytes
// long. Fields left out are set to empty, which the update test relies on to mean "keep what is
// stored".
TagRecord Record(const char* marker, const QByteArray& title, const QByteArray& artist = {},
                 const QByteArray& album = {}, const QByteArray& year = {}, const QByteArray& comment = {}) {
  TagRecord r = EmptyTagRecord();
  std::memcpy(r.marker, marker, 3);
  SetTagField(r.title, title);
  SetTagField(r.artist, artist);
  SetTagField(r.album, album);
  SetTagField(r.year, year);
  SetTagField(r.comment, comment);
  return r;
}

// An MP3 copy with an appended ID3v1 tag.
QString TaggedMp3(const QByteArray& tag, const QString& name = "t.mp3") {
  // An empty path stands for a missing fixture as well as for a failed append, so callers check it
  // before use.
  const QString mp3 = LameCbr();
  if (mp3.isEmpty()) return {};
  const QString copy = CopyTo(mp3, name);
  // The file is closed when the function returns, which flushes the appended bytes before a caller
  // opens the path.
  QFile f(copy);
  if (!f.open(QIODevice::Append) || f.write(tag) != tag.size()) return {};
  return copy;
}

// The offsets follow ID3v1: 3 marker bytes, three fields of 30, 4 for the year and 30 for the
// comment make 127. The byte at 127 differs in meaning: ID3v1 keeps a genre number there, the
// record the length of its genre text.
TEST_F(FileInfoTest, RecordLayout) {
  TagRecord r = EmptyTagRecord();
  const char* base = reinterpret_cast<const char*>(&r);
  EXPECT_EQ(r.title - base, 3);
  EXPECT_EQ(r.artist - base, 33);
  EXPECT_EQ(r.album - base, 63);
  EXPECT_EQ(r.year - base, 93);
  EXPECT_EQ(r.comment - base, 97);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.genreLength) - base, 127);
  // A full field has no room for a terminating zero, since the artist starts right after the 30
  // title bytes. Reading it back must therefore stop at the field's width.
  SetTagField(r.title, QByteArray(40, 'x'));
  EXPECT_EQ(TagFieldText(r.title), QByteArray(30, 'x'));
  SetTagField(r.year, "19999");
  EXPECT_EQ(TagFieldText(r.year), "1999");
  // Cut at a character boundary: 15 two-byte letters fill 30 bytes, 16 do not fit.
  SetTagField(r.artist, QString(16, QChar(0x0416)).toUtf8());
  EXPECT_EQ(TagFieldText(r.artist), QString(15, QChar(0x0416)).toUtf8());
  SetTagGenreText(r, "Jazz");
  EXPECT_EQ(r.genreLength, 4);
  EXPECT_EQ(TagGenreText(r), "Jazz");
}

// The position in the list is the ID3v1 genre byte, so inserting or removing a name would relabel
// the tags of existing files. The names are compared exactly as spelled here.
TEST_F(FileInfoTest, GenreNames) {
  const QStringList& names = GenreNames();
  ASSERT_EQ(names.size(), 148);
  const std::pair<int, const char*> expected[] = {
      {0, "Blues"}, {17, "Rock"}, {67, "Psychedelic"}, {81, "Folk/Rock"}, {92, "Progressive Rock"},
      {123, "Acapella"}, {136, "Christian Gangs"}, {140, "Contemporary Ch?"}, {141, "Cristian Rock"},
      {144, "Thrash Metal"}, {147, "Synthpop"}};
  for (const auto& [index, name] : expected) EXPECT_EQ(names.at(index), name) << index;
}

TEST_F(FileInfoTest, Mp3WithLameId3v1) {
  const QString mp3 = LameWithId3v1();
  REQUIRE_FIXTURE(mp3);
  TagRecord r = EmptyTagRecord();
  QString description;
  ASSERT_TRUE(GetFileInfo(mp3, r, &description));
  EXPECT_EQ(QByteArray(r.marker, 3), "TAG");
  EXPECT_EQ(TagFieldText(r.title), "Morning");
  EXPECT_EQ(TagFieldText(r.artist), "Host");
  EXPECT_EQ(TagFieldText(r.album), "Show");
  EXPECT_EQ(TagFieldText(r.year), "2001");
  EXPECT_EQ(TagFieldText(r.comment), "Live");  // the track byte follows its zero
  // All 30 comment bytes reach the record, so the track number 3 is still in the last one although
  // the text ends after "Live".
  EXPECT_EQ(r.comment[29], 3);
  EXPECT_EQ(TagGenreText(r), "Jazz");
  EXPECT_EQ(description, "Mono   64kbit   22050Hz");
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(FileInfoTest, Mp3CasesWithoutATag) {
  const QString folder = NewFolder();
  // An ID3v1 tag takes 128 bytes, so a file of 100 cannot hold one.
  ASSERT_TRUE(WriteAll(folder + "short.mp3", QByteArray(100, 'T')));
  TagRecord r;
  // Filling the record with 'x' first shows whether the call zeroed it or left it alone.
  std::memset(&r, 'x', sizeof r);
  EXPECT_FALSE(GetFileInfo(folder + "short.mp3", r));
  EXPECT_EQ(r.title[0], 0);  // zeroed

  std::memset(&r, 'x', sizeof r);
  EXPECT_FALSE(GetFileInfo(folder + "missing.mp3", r));
  EXPECT_EQ(r.title[0], 'x');  // a missing file leaves the record untouched

  // A tag whose genre byte has no name: empty genre text.
  const QString mp3 = TaggedMp3(Id3v1("T", "A", "", "", "", 200));
  REQUIRE_FIXTURE(mp3);
  ASSERT_TRUE(GetFileInfo(mp3, r));
  EXPECT_EQ(r.genreLength, 0);
  EXPECT_TRUE(TagGenreText(r).isEmpty());

  // "line.in" is read as an MP3; other extensions are not read at all.
  const QString lineIn = CopyTo(mp3, "LINE.IN");
  // The copy is named in capitals, so the match with "line.in" must ignore case.
  EXPECT_TRUE(GetFileInfo(lineIn, r));
  // This copy holds the same tagged MP3 bytes that were just read successfully, so only the
  // extension can make the read fail.
  const QString other = CopyTo(mp3, "song.flac");
  std::memset(&r, 'x', sizeof r);
  EXPECT_FALSE(GetFileInfo(other, r));
  EXPECT_EQ(r.title[0], 0);
  // The old text must be cleared even though the read fails, or a caller would show the
  // description of another file.
  QString description = "old";
  EXPECT_FALSE(GetFileInfo(other, r, &description));
  EXPECT_TRUE(description.isEmpty());
}

TEST_F(FileInfoTest, WavMarkerIsAlwaysTag) {
  const QString wav = ToneWav(22050, 1);
  ASSERT_FALSE(wav.isEmpty());
  const QString plain = CopyTo(wav, "plain.wav");
  TagRecord r = EmptyTagRecord();
  QString description;
  // The result is false because there is no tag, yet the marker and the description are filled in.
  // Callers must go by the result, not by the marker.
  EXPECT_FALSE(GetFileInfo(plain, r, &description));
  EXPECT_EQ(QByteArray(r.marker, 3), "TAG");
  // One channel at 22050 samples a second with 2 bytes each gives 44100 bytes a second.
  EXPECT_EQ(description, "Mono   22050Hz   44100 BytesPerSec");

  const QString tagged = CopyTo(wav, "tagged.wav");
  QFile f(tagged);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(Id3v1("Jingle", "Station", "", "2020", "", 12));
  // Closing flushes the tag to the file. GetFileInfo opens the path by itself and could miss bytes
  // still held in the buffer.
  f.close();
  ASSERT_TRUE(GetFileInfo(tagged, r));
  EXPECT_EQ(TagFieldText(r.title), "Jingle");
  EXPECT_EQ(TagGenreText(r), "Other");
}

TEST_F(FileInfoTest, OggRecordAndDescription) {
  const QString ogg = OggTagged();
  REQUIRE_FIXTURE(ogg);
  TagRecord r = EmptyTagRecord();
  QString description;
  ASSERT_TRUE(GetFileInfo(ogg, r, &description));
  EXPECT_EQ(QByteArray(r.marker, 3), "OGG");
  EXPECT_EQ(TagFieldText(r.title), QString::fromUtf8("Утро на волне").toUtf8());
  // Artist and comment equal the fixture's PERFORMER and DESCRIPTION, which TOggVorbis falls back
  // to when ARTIST and COMMENT are empty.
  EXPECT_EQ(TagFieldText(r.artist), "The Band");
  EXPECT_EQ(TagFieldText(r.comment), "Recorded live");
  EXPECT_EQ(TagGenreText(r), "Jazz");
  // The fixture does have ALBUM and DATE comments, but the record leaves both fields empty for Ogg
  // files. A write must therefore not take these empty fields as a wish to delete.
  EXPECT_EQ(r.album[0], 0);
  EXPECT_EQ(r.year[0], 0);
  // The number between the two parts is not checked, so the test holds for whatever bit rate the
  // encoder produced.
  EXPECT_TRUE(description.startsWith("Mono   ")) << description.toStdString();
  EXPECT_TRUE(description.endsWith("kbit   22050Hz")) << description.toStdString();
  EXPECT_EQ(DescriptionLine(ogg), description);

  const QString broken = NewFolder() + "broken.ogg";
  // A first page with one segment has a header of 28 bytes, and the 30 bytes of identification
  // after it would end at byte 58. With 50 bytes that read comes up short, and ParseOggVorbis
  // returns false.
  ASSERT_TRUE(WriteAll(broken, ReadAll(ogg).left(50)));
  EXPECT_FALSE(GetFileInfo(broken, r));
  EXPECT_TRUE(messages.messages.isEmpty());  // a short file is no I/O error
}

TEST_F(FileInfoTest, WmaRecordAndDescription) {
  const QString wma = WmaTagged();
  REQUIRE_FIXTURE(wma);
  TagRecord r = EmptyTagRecord();
  QString description;
  ASSERT_TRUE(GetFileInfo(wma, r, &description));
  EXPECT_EQ(QByteArray(r.marker, 3), "WMA");
  EXPECT_EQ(TagFieldText(r.title), "Night Drive");
  EXPECT_EQ(TagFieldText(r.artist), "Host");
  EXPECT_EQ(TagFieldText(r.year), "1999");
  EXPECT_EQ(TagFieldText(r.comment), "Two hours");
  EXPECT_EQ(TagGenreText(r), "Jazz");
  EXPECT_EQ(r.album[0], 0);
  EXPECT_EQ(description, "Stereo   64kbit   22050Hz");
}

TEST_F(FileInfoTest, UnreadableFileIsAnIoError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString mp3 = TaggedMp3(Id3v1("T", "A", "", "", "", 1));
  REQUIRE_FIXTURE(mp3);
  for (const QString& name : {QString("locked.mp3"), QString("locked.ogg")}) {
    const QString path = CopyTo(mp3, name);
    // Taking away all permissions makes the open itself fail, so it does not matter that
    // "locked.ogg" holds MP3 data. Root passes permission checks, hence the skip above.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    TagRecord r = EmptyTagRecord();
    QString error;
    // With an error argument the caller gets the text and nothing is reported; without one the
    // same failure goes to the message report.
    EXPECT_FALSE(GetFileInfo(path, r, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_FALSE(GetFileInfo(path, r));  // no one asked: the general error report
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].caption, "Exception");
    EXPECT_TRUE(messages.messages[0].text.endsWith("\r\nFunc: GetFileInfo"));
    // The next round again expects exactly one message.
    messages.messages.clear();
  }
}

TEST_F(FileInfoTest, Id3v1WriteAppendsUpdatesAndRemoves) {
  const QString source = LameCbr();
  REQUIRE_FIXTURE(source);
  const QByteArray audio = ReadAll(source);
  const QString mp3 = CopyTo(source, "w.mp3");

  // Append: the file grows by 128 bytes; genre 250 is stored as given when there is no tag.
  ASSERT_TRUE(SetFileTag(mp3, Record("TAG", "Title", "Artist", "Album", "2002", "Comment"), kGenreKeep));
  QByteArray bytes = ReadAll(mp3);
  ASSERT_EQ(bytes.size(), audio.size() + 128);
  // The audio before the tag must be byte for byte what it was.
  EXPECT_EQ(bytes.left(audio.size()), audio);
  EXPECT_EQ(bytes.right(128), Id3v1("Title", "Artist", "Album", "2002", "Comment", 250));

  // Update: empty fields and genre 250 keep what is stored; 0..147 and 255 replace the genre.
  struct Update {
    TagRecord record;
    uint8_t genre;
    QByteArray expected;
  } updates[] = {
      {Record("TAG", "", "New Artist"), kGenreKeep, Id3v1("Title", "New Artist", "Album", "2002", "Comment", 250)},
      {Record("TAG", "T2", "", "", "1999"), 17, Id3v1("T2", "New Artist", "Album", "1999", "Comment", 17)},
      {Record("TAG", " ", "", "", "", ""), 200, Id3v1(" ", "New Artist", "Album", "1999", "Comment", 17)},
      {Record("TAG", "", "", "", "", "c"), kGenreNone, Id3v1(" ", "New Artist", "Album", "1999", "c", 255)},
  };
  // Each update starts from the tag the one before left, so the rows cannot be reordered. In the
  // third row the single space counts as text and replaces "T2", while genre 200 is neither within
  // 0..147 nor 255, so the stored 17 stays.
  for (const Update& u : updates) {
    ASSERT_TRUE(SetFileTag(mp3, u.record, u.genre));
    bytes = ReadAll(mp3);
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.right(128).toHex(), u.expected.toHex());
  }
  TagRecord r = EmptyTagRecord();
  ASSERT_TRUE(GetFileInfo(mp3, r));
  // The space comes back as it is: reading a field does not trim it.
  EXPECT_EQ(TagFieldText(r.title), " ");

  // Any other marker removes the tag; on an untagged file it changes nothing.
  ASSERT_TRUE(SetFileTag(mp3, Record("000", "x"), kGenreNone));
  EXPECT_EQ(ReadAll(mp3), audio);
  // The last 128 bytes are audio now, so a removal that did not look for the marker first would
  // cut into the sound.
  ASSERT_TRUE(SetFileTag(mp3, Record("000", "x"), kGenreNone));
  EXPECT_EQ(ReadAll(mp3), audio);
  EXPECT_TRUE(messages.messages.isEmpty());
}

// ID3v1.1 keeps the track number in the comment's last two bytes (a zero, then the number): a
// save whose comment text is unchanged (as the tag page saves every field, an empty one as a
// space) keeps it; a new comment replaces all 30 bytes.
TEST_F(FileInfoTest, Id3v1UnchangedCommentKeepsTheTrackNumber) {
  for (const QByteArray& comment : {QByteArray("Live"), QByteArray()}) {
    SCOPED_TRACE(comment.toStdString());
    QByteArray tag = Id3v1("Title", "Artist", "Album", "2002", comment, 17);
    // The comment starts at byte 97 of the tag, so its last two bytes, 28 and 29, are bytes 125
    // and 126.
    tag[125] = '\0';
    tag[126] = '\x07';
    const QString mp3 = TaggedMp3(tag, "v11.mp3");
    REQUIRE_FIXTURE(mp3);
    TagRecord r = EmptyTagRecord();
    ASSERT_TRUE(GetFileInfo(mp3, r));
    SetTagField(r.title, "New title");
    // For the empty comment a single space is passed in and must count as unchanged, although a
    // space given as a title replaces the stored one.
    SetTagField(r.comment, comment.isEmpty() ? QByteArray(" ") : TagFieldText(r.comment));
    ASSERT_TRUE(SetFileTag(mp3, r, 17));
    QByteArray expected = tag;
    // Only the 30 title bytes at offset 3 may differ; the zero and the track number 7 must still
    // be in place.
    expected.replace(3, 30, QByteArray("New title").leftJustified(30, '\0'));
    EXPECT_EQ(ReadAll(mp3).right(128).toHex(), expected.toHex());
    SetTagField(r.comment, "Studio");
    ASSERT_TRUE(SetFileTag(mp3, r, 17));
    // "Studio" is followed by 24 zeros, so the track number is gone as well.
    EXPECT_EQ(ReadAll(mp3).right(128).mid(97, 30), QByteArray("Studio").leftJustified(30, '\0'));
  }
}

// An append that breaks off (here at the file-size limit, as on a full disk) takes back the
// bytes it wrote: the audio does not end in a piece of a tag.
TEST_F(FileInfoTest, Id3v1AppendThatFailsLeavesTheFileAsItWas) {
  const QString source = LameCbr();
  REQUIRE_FIXTURE(source);
  const QString mp3 = CopyTo(source, "full.mp3");
  const QByteArray audio = ReadAll(mp3);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error that SetFileTag can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
  // again without privileges.
  rlimit limited = old;
  // Room for 50 more bytes is less than the 128 of a tag, so the append can begin but cannot
  // finish.
  limited.rlim_cur = static_cast<rlim_t>(audio.size() + 50);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The limit and the signal handler apply to the whole process, so both are put back before the
  // result is checked and before anything else writes a file.
  const bool written = SetFileTag(mp3, Record("TAG", "Title", "Artist"), 1);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  const QByteArray after = ReadAll(mp3);
  EXPECT_EQ(after.size(), audio.size());
  // Comparing to a bool keeps a mismatch from printing the whole audio.
  EXPECT_TRUE(after == audio);
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Exception");
}

TEST_F(FileInfoTest, Id3v1WriteMessages) {
  const QString folder = NewFolder();
  EXPECT_FALSE(SetFileTag(folder + "gone.wav", Record("TAG", "x"), 1));
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);
  // A missing file has its own caption and text, unlike the "Exception" report of an I/O error.
  EXPECT_EQ(messages.messages[0].caption, "Base tag editor");
  EXPECT_EQ(messages.messages[0].text, "Ошибка: файл не найден!");
  // Opening a path for writing can create the file, so a refused write must leave none behind.
  EXPECT_FALSE(QFile::exists(folder + "gone.wav"));

  // A read-only file is made writable and tagged.
  const QString wav = CopyTo(ToneWav(), "ro.wav");
  ASSERT_TRUE(QFile::setPermissions(wav, QFileDevice::ReadOwner));
  messages.messages.clear();
  ASSERT_TRUE(SetFileTag(wav, Record("TAG", "Read only"), 1));
  EXPECT_TRUE(messages.messages.isEmpty());
  TagRecord r = EmptyTagRecord();
  ASSERT_TRUE(GetFileInfo(wav, r));
  EXPECT_EQ(TagFieldText(r.title), "Read only");

  // Nothing to do for other extensions.
  const QString text = folder + "notes.txt";
  ASSERT_TRUE(WriteAll(text, "hello"));
  // The result is true although nothing is written, so true does not prove that a tag was stored.
  EXPECT_TRUE(SetFileTag(text, Record("TAG", "x"), 1));
  EXPECT_EQ(ReadAll(text), "hello");
}

TEST_F(FileInfoTest, ParseFileName) {
  // The rows fix the order in which separators are tried and that the first match splits: "Artist
  // - Title - Live" keeps "Title - Live" whole. Without a separator the whole name becomes the
  // artist and the title is empty. Only the last extension is dropped, and the long artist is cut
  // to 30 bytes.
  struct Case {
    const char* path;
    const char* artist;
    const char* title;
  } cases[] = {
      {"/music/Artist_-_Title.mp3", "Artist", "Title"},
      {"/music/Artist - Title - Live.mp3", "Artist", "Title - Live"},
      {"/music/Artist-Title.mp3", "Artist", "Title"},
      {"/music/A - B-C.mp3", "A", "B-C"},  // " - " comes before "-"
      {"/music/Artist _ Title.ogg", "Artist", "Title"},
      {"/music/Artist_ Title.ogg", "Artist", "Title"},
      {"/music/Artist _Title.ogg", "Artist", "Title"},
      {"/music/Artist_Title.ogg", "Artist", "Title"},
      {"/music/Song.mp3", "Song", ""},
      {"/music/my.song.live.mp3", "my.song.live", ""},
      {"/music/An artist name longer than thirty - t.mp3", "An artist name longer than thi", "t"},
  };
  for (const Case& c : cases) {
    const FileNameParts parts = ParseFileName(QString::fromUtf8(c.path));
    EXPECT_EQ(parts.artist, c.artist) << c.path;
    EXPECT_EQ(parts.title, c.title) << c.path;
  }
  // Cuts fall on character boundaries of the code page.
  const FileNameParts parts = ParseFileName(QString(20, QChar(0x0416)) + ".mp3");
  // Twenty letters of two bytes make 40; the cut at 30 leaves 15 whole letters.
  EXPECT_EQ(parts.artist, QString(15, QChar(0x0416)).toUtf8());
}

TEST_F(FileInfoTest, OggWriteThroughTheRecord) {
  const QString tagged = OggTagged();
  REQUIRE_FIXTURE(tagged);
  const QString ogg = CopyTo(tagged, "w.ogg");
  TagRecord r = EmptyTagRecord();
  ASSERT_TRUE(GetFileInfo(ogg, r));
  // The artist read into the record is the PERFORMER value. Changing it must add an ARTIST comment
  // and leave PERFORMER as it was.
  SetTagField(r.artist, "New Artist");
  SetTagGenreText(r, "Rock");
  // For Ogg the genre travels as text in the record, so kGenreNone does not clear it and "Rock" is
  // written.
  ASSERT_TRUE(SetFileTag(ogg, r, kGenreNone));
  const QStringList comments = ListVorbisComments(ogg);
  EXPECT_TRUE(comments.contains(QString::fromUtf8("TITLE=Утро на волне")));
  EXPECT_TRUE(comments.contains("ARTIST=New Artist"));
  EXPECT_TRUE(comments.contains("GENRE=Rock"));
  // TRACKNUMBER keeps its "/12" because BuildCommentPacket compares just the number, 7 on both
  // sides, and then copies the stored entry instead of building a new one.
  for (const char* kept : {"ALBUM=Album One", "TRACKNUMBER=7/12", "DATE=2001", "PERFORMER=The Band",
                           "DESCRIPTION=Recorded live", "CUSTOM=kept value"})
    EXPECT_TRUE(comments.contains(kept)) << kept << "\n" << comments.join('\n').toStdString();
  // Comment names are compared in upper case, so the stored "genre" entry counts as GENRE and is
  // replaced rather than left beside the new one.
  EXPECT_FALSE(comments.contains("genre=Jazz"));
  EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(FileInfoTest, UnchangedFieldsKeepWhatTheRecordCannotHold) {
  const QString tagged = OggTagged();
  REQUIRE_FIXTURE(tagged);
  const QString ogg = CopyTo(tagged, "keep.ogg");
  const QString longTitle = QString::fromUtf8("A title much longer than thirty bytes, 日本");
  ASSERT_TRUE(VorbisComment(ogg, {"TITLE=" + longTitle, QString::fromUtf8("ALBUM=日本の歌"), "ARTIST=x"}));
  // A one-byte code page cannot hold the album; the record holds 30 bytes of the title.
  ASSERT_TRUE(codepage::Select("CP1251"));
  TagRecord r = EmptyTagRecord();
  ASSERT_TRUE(GetFileInfo(ogg, r));
  // Only the artist is changed. The title in the record is cut and the album is damaged by the
  // code page, yet both must be recognised as unchanged; writing them back would lose the stored
  // texts.
  SetTagField(r.artist, "Changed");
  ASSERT_TRUE(SetFileTag(ogg, r, kGenreNone));
  const QStringList comments = ListVorbisComments(ogg);
  EXPECT_TRUE(comments.contains("TITLE=" + longTitle)) << comments.join('\n').toStdString();
  EXPECT_TRUE(comments.contains(QString::fromUtf8("ALBUM=日本の歌")));
  EXPECT_TRUE(comments.contains("ARTIST=Changed"));
}

TEST_F(FileInfoTest, WmaWriteThroughTheRecord) {
  const QString source = WmaTagged();
  REQUIRE_FIXTURE(source);
  const QString wma = CopyTo(source, "w.wma");
  TagRecord r = EmptyTagRecord();
  ASSERT_TRUE(GetFileInfo(wma, r));
  SetTagField(r.title, QString::fromUtf8("Ночной эфир").toUtf8());
  SetTagGenreText(r, "Rock");
  ASSERT_TRUE(SetFileTag(wma, r, kGenreNone));
  const QStringList tags = ProbeTags(wma);
  EXPECT_TRUE(tags.contains(QString::fromUtf8("title=Ночной эфир"))) << tags.join('\n').toStdString();
  EXPECT_TRUE(tags.contains("artist=Host"));
  EXPECT_TRUE(tags.contains("genre=Rock"));
  EXPECT_TRUE(tags.contains("album=Late Show"));  // the record carries no WMA album: kept
  // A new title may change the size of the header, and the audio after it must still decode.
  EXPECT_TRUE(DecodesCleanly(wma));
}

// The reader instances are per thread: two threads reading at once get their own answers.
TEST_F(FileInfoTest, ThreadsDoNotShareReaders) {
  const QString ogg = OggTagged();
  const QString wma = WmaTagged();
  // Both fixtures are ready before the threads start, so the threads do nothing but read.
  REQUIRE_FIXTURE(ogg);
  REQUIRE_FIXTURE(wma);
  // Each thread has its own flag and stops at its first failure. The flags are plain bools, which
  // is sound because the test reads them only after both joins.
  auto work = [](const QString& path, const char* title, bool* ok) {
    for (int i = 0; i < 40 && *ok; ++i) {
      TagRecord r = EmptyTagRecord();
      // Passing an error argument keeps an I/O failure in the thread's own string instead of
      // sending it to the message report.
      QString description, error;
      *ok = GetFileInfo(path, r, &description, &error) && TagFieldText(r.title) == QByteArray(title);
    }
  };
  bool okOgg = true, okWma = true;
  std::thread a(work, ogg, "\xd0\xa3\xd1\x82\xd1\x80\xd0\xbe \xd0\xbd\xd0\xb0 \xd0\xb2\xd0\xbe\xd0\xbb\xd0\xbd\xd0\xb5", &okOgg);
  std::thread b(work, wma, "Night Drive", &okWma);
  a.join();
  b.join();
  EXPECT_TRUE(okOgg);
  EXPECT_TRUE(okWma);
}

}  // namespace
