// The six readers on generated fixtures, hand-built bytes and the shared sample files.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <cstring>

#include "common/tags/id3.h"
#include "common/tags/mpeg_audio.h"
#include "common/tags/ogg_vorbis.h"
#include "common/tags/tests/fixtures.h"
#include "common/tags/wav_file.h"
#include "common/tags/wma_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/codepage.h"

using namespace tagfixtures;

namespace {

#define REQUIRE_TESTDATA(var, name)                                 \
  const QString var = testsupport::TestDataFile(name);              \
  do {                                                              \
    if (var.isEmpty()) GTEST_SKIP() << "test data missing: " name;  \
  } while (0)

// Feeds bytes held in memory through the same ReadFromSource path that the file readers use, so a
// test can build odd input without touching the disk. The result only says whether the bytes could
// be read. Whether they made sense is asked of the reader afterwards, with Exists, Valid or Frame.
template <class Reader>
bool ReadBytes(Reader& reader, const QByteArray& bytes) {
  MemorySource source(bytes);
  return reader.ReadFromSource(source);
}

// The size in the header is four bytes of seven bits each and leaves out the ten header bytes. A
// body of 4096 therefore gives 4106, or 4116 when a ten-byte footer follows. A total that exceeds
// the file length counts as no tag, so 0 comes back. In the fourth case 80 80 81 80 becomes 00 00
// 01 00 once the top bits are dropped, which is 1 << 7 = 128.
TEST(Id3v2Size, HeaderRules) {
  struct Case {
    QByteArray header;
    int64_t fileLength;
    int64_t size;
  } cases[] = {
      {Id3v2Header(4096, false), 100000, 4106},
      {Id3v2Header(4096, true), 100000, 4116},                      // footer: + 20
      {Id3v2Header(4096, true), 4000, 0},                           // larger than the file
      {QByteArray("ID3\x03\x00\x00\x80\x80\x81\x80", 10), 1 << 20, 128 + 10},  // bit 7 of each byte ignored
      {QByteArray("XYZ\x03\x00\x00\x00\x00\x01\x00", 10), 1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Id3v2TagSize(c.header.constData(), c.fileLength), c.size) << c.header.toHex().constData();

  TID3v2 id3;
  EXPECT_FALSE(ReadBytes(id3, "ID3\x04"));  // fewer than 10 bytes
  // The body of 20 plus the 10 header bytes gives 30, which fits into the 50 bytes supplied. The
  // same object is then read again from bytes without a tag: that read succeeds too, and it must
  // clear the presence and size left by the first one.
  ASSERT_TRUE(ReadBytes(id3, Id3v2Header(20, false) + QByteArray(40, '\0')));
  EXPECT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Version(), 4);
  EXPECT_EQ(id3.Size(), 30);
  ASSERT_TRUE(ReadBytes(id3, QByteArray(40, 'x')));
  EXPECT_FALSE(id3.Exists());
  EXPECT_EQ(id3.Size(), 0);
}

// Bytes 125 and 126 are the last two of the 30-byte comment, and version 1.1 takes 126 for the
// track number. It is recognised by a zero at 125 with something other than zero at 126, or a
// space at 125 with something other than a space at 126. So {0, 3} is 1.1, while {0, 0} and two
// spaces are 1.0.
TEST(Id3v1Presence, VersionFromBytes125And126) {
  struct Case {
    char b125, b126;
    int version;
  } cases[] = {{0, 3, 11}, {' ', 'x', 11}, {0, 0, 10}, {'a', 'b', 10}, {' ', ' ', 10}};
  for (const Case& c : cases) {
    QByteArray tag = Id3v1("t", "a", "b", "2000", QByteArray(30, 'c'), 1);
    tag[125] = c.b125;
    tag[126] = c.b126;
    TID3v1 id3;
    // The 50 bytes in front show that the tag is located from the end of the data and not from its
    // start.
    ASSERT_TRUE(ReadBytes(id3, QByteArray(50, '\0') + tag));
    EXPECT_TRUE(id3.Exists());
    EXPECT_EQ(id3.Version(), c.version) << int(c.b125) << " " << int(c.b126);
  }
  TID3v1 id3;
  // 127 bytes are one too few for a tag, so the read itself fails. 300 bytes without the marker
  // are a successful read that finds no tag.
  EXPECT_FALSE(ReadBytes(id3, QByteArray(127, 'x')));  // the last 128 bytes cannot be read
  EXPECT_TRUE(ReadBytes(id3, QByteArray(300, 'x')));
  EXPECT_FALSE(id3.Exists());
}

TEST(MpegHeader, ValidityAndFrameLength) {
  struct Case {
    const char* hex;
    bool valid;
    int bitRate, sampleRate, length;
  } cases[] = {
      {"fffb9064", true, 128, 44100, 417},   // MPEG-1 layer III
      {"fffb9264", true, 128, 44100, 418},   // ... with padding
      {"fff38044", true, 64, 22050, 208},    // MPEG-2 layer III
      {"ffe38044", true, 64, 11025, 417},    // MPEG-2.5 layer III
      {"ffff1400", true, 32, 48000, 36 - 4}, // MPEG-1 layer I 32 kbit/s 48 kHz
      {"ffff1600", true, 32, 48000, 36},     // ... padding adds 4 for layer I
      {"fffd8000", true, 128, 44100, 417},   // layer II
      {"ffeb9064", false, 0, 0, 0},          // reserved version 01
      {"fff99064", false, 0, 0, 0},          // reserved layer 00
      {"fffbf064", false, 0, 0, 0},          // bit-rate index 15
      {"fffb0064", false, 0, 0, 0},          // bit-rate index 0
      {"fffb9c64", false, 0, 0, 0},          // sample-rate index 3
      {"fffb9066", false, 0, 0, 0},          // emphasis 10
      {"fedb9064", false, 0, 0, 0},          // no sync
  };
  for (const Case& c : cases) {
    const QByteArray b = QByteArray::fromHex(c.hex);
    const auto* u = reinterpret_cast<const unsigned char*>(b.constData());
    ASSERT_EQ(IsMpegFrameHeader(u), c.valid) << c.hex;
    // Decoding is tried only on headers that passed the check. The zeros in the rejected rows are
    // placeholders and are not compared with anything.
    if (!c.valid) continue;
    const MpegFrameHeader f = DecodeMpegFrameHeader(u);
    EXPECT_EQ(MpegBitRate(f), c.bitRate) << c.hex;
    EXPECT_EQ(MpegSampleRate(f), c.sampleRate) << c.hex;
    EXPECT_EQ(f.length, c.length) << c.hex;
  }
}

TEST(MpegAudio, LameCbrStreamFigures) {
  const QString mp3 = LameCbr();
  REQUIRE_FIXTURE(mp3);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.ReadFromFile(mp3));
  ASSERT_TRUE(mpeg.Frame().found);
  EXPECT_EQ(mpeg.Frame().position, 0);
  EXPECT_EQ(mpeg.BitRate(), 64);
  EXPECT_EQ(mpeg.SampleRate(), 22050);
  EXPECT_EQ(mpeg.ChannelMode(), "Mono");
  EXPECT_FALSE(mpeg.Vbr().found);  // lame's "Info" header of a CBR file is not a VBR header
  // A reset has to take the derived answers back to their empty values as well, so that a reader
  // used for several files does not report the previous one.
  mpeg.ResetData();
  EXPECT_EQ(mpeg.ChannelMode(), "Unknown");
  EXPECT_EQ(mpeg.BitRate(), 0);
}

// The average frame length is bytes / frames, and the frame length formula is turned round to get
// a bit rate from it. With MPEG-1 at 44100 Hz, an average of 417.96 bytes and no padding, 417.96 *
// 44100 / 144 / 1000 is about 128 kbit/s.
TEST(MpegAudio, XingBitRateIsTheAverageOfItsCounts) {
  const QString mp3 = LameVbr();
  REQUIRE_FIXTURE(mp3);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.ReadFromFile(mp3));
  ASSERT_TRUE(mpeg.Vbr().found);
  EXPECT_EQ(QByteArray(mpeg.Vbr().id, 4), "Xing");
  ASSERT_GT(mpeg.Vbr().frames, 0u);
  const MpegFrameHeader& f = mpeg.Frame();
  // Version bits 3 mean MPEG-1, whose layer III frame holds 1152 samples, so the factor is 1152 /
  // 8 = 144. The lower sample rate versions hold 576 samples per frame and use 72.
  const double coefficient = f.versionId == 3 ? 144 : 72;
  const int padding = f.paddingBit ? 1 : 0;
  const int expected = static_cast<int>(std::nearbyint(
      (double(mpeg.Vbr().bytes) / mpeg.Vbr().frames - padding) * MpegSampleRate(f) / coefficient / 1000));
  EXPECT_EQ(mpeg.BitRate(), expected);
  EXPECT_NE(mpeg.BitRate(), MpegBitRate(f));  // not the Xing frame's own bit rate
}

TEST(MpegAudio, FrameSearchStartsAfterTheId3v2Tag) {
  const QString mp3 = LameCbr();
  REQUIRE_FIXTURE(mp3);
  const QByteArray audio = ReadAll(mp3);
  // A frame pair hidden inside the tag would be found by a search that started too early.
  QByteArray decoy = audio.left(2000);
  // The decoy replaces as many bytes as it has, so the body keeps its 4096 bytes and the sizes
  // expected below stay right.
  QByteArray tagBody(4096, '\0');
  tagBody.replace(1000, decoy.size(), decoy);
  struct Case {
    bool footer;
    int64_t expected;
  } cases[] = {{true, 4096 + 20}, {false, 4096 + 10}};
  for (const Case& c : cases) {
    QByteArray file = Id3v2Header(4096, c.footer) + tagBody;
    // The footer repeats the header with its marker reversed. Its size bytes 00 00 20 00 are 0x20
    // << 7 = 4096, the same body size as in the header, and its ten bytes move the first real
    // frame from 4106 to 4116.
    if (c.footer) file += QByteArray("3DI\x04\x00\x10\x00\x00\x20\x00", 10);
    file += audio;
    TMPEGaudio mpeg;
    ASSERT_TRUE(ReadBytes(mpeg, file));
    EXPECT_EQ(mpeg.ID3v2().Size(), c.expected);
    EXPECT_EQ(mpeg.Frame().position, c.expected);
  }
}

// The header claims 10 MiB, more than the whole file holds, so the tag size is taken as 0 and the
// search begins at offset 0. The ten header bytes contain no frame, which puts the first one at
// 10.
TEST(MpegAudio, OversizedId3v2HeaderSearchesFromTheStart) {
  const QString mp3 = LameCbr();
  REQUIRE_FIXTURE(mp3);
  const QByteArray file = Id3v2Header(10 << 20, false) + ReadAll(mp3);
  TMPEGaudio mpeg;
  ASSERT_TRUE(ReadBytes(mpeg, file));
  EXPECT_EQ(mpeg.ID3v2().Size(), 0);
  EXPECT_EQ(mpeg.Frame().position, 10);
  EXPECT_EQ(mpeg.BitRate(), 64);
}

// The filler byte 0x55 cannot start a frame, because a frame sync begins with 0xFF. Garbage as
// long as the audio puts the first frame exactly at the middle of the file, where the second
// search window begins. The short read that follows uses the same reader, so it also shows that
// the frame found before is forgotten.
TEST(MpegAudio, SecondWindowInTheMiddleOfTheFile) {
  const QString mp3 = LameCbr();
  REQUIRE_FIXTURE(mp3);
  const QByteArray audio = ReadAll(mp3);
  const QByteArray file = QByteArray(audio.size(), '\x55') + audio;  // garbage, then frames from the middle
  TMPEGaudio mpeg;
  ASSERT_TRUE(ReadBytes(mpeg, file));
  ASSERT_TRUE(mpeg.Frame().found);
  EXPECT_EQ(mpeg.Frame().position, audio.size());
  // A short garbage file (window not full) tries no second window and is read without a frame.
  ASSERT_TRUE(ReadBytes(mpeg, QByteArray(3000, '\x55') + audio.left(500)));
  EXPECT_FALSE(mpeg.Frame().found);
  EXPECT_EQ(mpeg.ChannelMode(), "Unknown");
}

// The fixture is 16-bit mono, hence 22050 * 1 * 2 = 44100 bytes per second. One reader goes
// through all the inputs, and the good file comes first on purpose: each invalid one has to clear
// the channels and rates that were there.
TEST(WavFile, HeaderChecks) {
  const QString wav = ToneWav(22050, 1);
  ASSERT_FALSE(wav.isEmpty());
  const QByteArray good = ReadAll(wav);
  TWAVfile reader;
  ASSERT_TRUE(ReadBytes(reader, good));
  EXPECT_TRUE(reader.Valid());
  EXPECT_EQ(reader.Channels(), 1);
  EXPECT_EQ(reader.SampleRate(), 22050u);
  EXPECT_EQ(reader.BytesPerSecond(), 44100u);
  EXPECT_EQ(reader.ChannelMode(), "Mono");

  // Works on a copy and overwrites as many bytes as it is given, so the later header fields keep
  // their offsets and each case differs from the good file in one field only.
  auto patched = [&](int offset, const QByteArray& bytes) { return QByteArray(good).replace(offset, bytes.size(), bytes); };
  // The cases are a header cut at 39 bytes, a wrong marker at offset 0, 8 or 12, and a channel
  // count of 3 or 0 in the two little-endian bytes at 22. Only one and two channels are accepted.
  const QByteArray invalid[] = {good.left(39), patched(0, "RF64"), patched(8, "AVI "), patched(12, "data"),
                                patched(22, QByteArray("\x03\x00", 2)), patched(22, QByteArray("\x00\x00", 2))};
  for (const QByteArray& bytes : invalid) {
    ASSERT_TRUE(ReadBytes(reader, bytes));  // a foreign file reads, but is not valid
    EXPECT_FALSE(reader.Valid());
    EXPECT_EQ(reader.SampleRate(), 0u);
    EXPECT_EQ(reader.ChannelMode(), "Unknown");
  }
  // The format tag plays no part.
  ASSERT_TRUE(ReadBytes(reader, patched(20, QByteArray("\xFE\xFF", 2))));
  EXPECT_TRUE(reader.Valid());
}

// A two-byte sequence joins the low five bits of the lead byte to the low six of the next: d0 a0
// is 0x10 << 6 | 0x20 = U+0420. The four-byte case lies above U+FFFF and takes two QChars. The
// first bad sequence ends the decoding for good: after 41 d0 41 42 the two plain letters at the
// end are not picked up again.
TEST(VorbisUtf8, DecodingRules) {
  struct Case {
    const char* hex;
    QString text;
  } cases[] = {
      {"41427a", "ABz"},
      {"d0a0d183", QString::fromUtf8("Ру")},
      {"e697a5e69cac", QString::fromUtf8("日本")},
      {"41f09f8eb5", QString::fromUtf8("A🎵")},
      {"41d0", "A"},             // runs past the end: keeps what was decoded
      {"41e697", "A"},
      {"41d04142", "A"},         // bad continuation byte
      {"4180", "A"},             // not a lead byte
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeVorbisUtf8(QByteArray::fromHex(c.hex)), c.text) << c.hex;
}

// The selected code page is shared by the whole process and decides in which bytes the readers
// return their texts. UTF-8 is set before each test so that the expected bytes hold, and set again
// afterwards because one test switches to another page. TearDown also runs when a test stops
// early.
class OggTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(codepage::Select("UTF-8")); }
  void TearDown() override { codepage::Select("UTF-8"); }
};

TEST_F(OggTest, CommentsAndStreamOfATaggedFile) {
  const QString ogg = OggTagged();
  REQUIRE_FIXTURE(ogg);
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_TRUE(reader.Valid());
  EXPECT_EQ(reader.Title(), QString::fromUtf8("Утро на волне").toUtf8());
  EXPECT_EQ(reader.Artist(), "The Band");        // no ARTIST: the PERFORMER
  EXPECT_EQ(reader.Comment(), "Recorded live");  // no COMMENT: the DESCRIPTION
  EXPECT_EQ(reader.Album(), "Album One");
  EXPECT_EQ(reader.Track(), 7);                  // "7/12"
  EXPECT_EQ(reader.Date(), "2001");
  EXPECT_EQ(reader.Genre(), "Jazz");             // names compare without regard to case
  EXPECT_EQ(reader.Channels(), 1);
  EXPECT_EQ(reader.ChannelMode(), "Mono");
  EXPECT_EQ(reader.SampleRate(), 22050u);
  EXPECT_NEAR(reader.Duration(), 1.0, 0.01);
  const QFileInfo info(ogg);
  // The bit rate is worked out from the size of the whole file, headers included. Bytes per second
  // divided by 125 are kbit/s: 8000 bytes over one second give 64.
  EXPECT_EQ(reader.BitRate(), static_cast<int>(std::nearbyint(info.size() / reader.Duration() / 125)));
  EXPECT_FALSE(reader.Vendor().isEmpty());
  reader.ResetData();
  EXPECT_FALSE(reader.Valid());
  EXPECT_TRUE(reader.Title().isEmpty());
}

TEST_F(OggTest, ArtistAndCommentPreferTheirOwnNames) {
  const QString tagged = OggTagged();
  REQUIRE_FIXTURE(tagged);
  const QString ogg = CopyTo(tagged, "a.ogg");
  // The fallback names stand before the proper ones here, so a reader that simply kept the first
  // match would return "Band" and "d".
  ASSERT_TRUE(VorbisComment(ogg, {"PERFORMER=Band", "ARTIST=Singer", "DESCRIPTION=d", "COMMENT=c"}));
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_EQ(reader.Artist(), "Singer");
  EXPECT_EQ(reader.Comment(), "c");
}

TEST_F(OggTest, OnlyTheFirst250BytesOfACommentAreLookedAt) {
  const QString tagged = OggTagged();
  REQUIRE_FIXTURE(tagged);
  const QString ogg = CopyTo(tagged, "long.ogg");
  // "TITLE=" and "ALBUM=" take 6 of the 250 bytes and leave 244 for the value. The album is built
  // to fill that exactly, so its "END" is the first part to be dropped. The artist entry has
  // blanks on both sides of its name, and only the one before "=" matters to the result.
  ASSERT_TRUE(VorbisComment(ogg, {"TITLE=" + QString(300, 'x'), "  ARTIST = spaced  ", "ALBUM=" + QString(244, 'y') + "END"}));
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_EQ(reader.Title(), QByteArray(244, 'x'));
  EXPECT_EQ(reader.Album(), QByteArray(244, 'y'));  // "END" lies beyond the 250 bytes
  EXPECT_TRUE(reader.Artist().isEmpty());            // the name is "ARTIST ", not "ARTIST"
}

TEST_F(OggTest, OneByteCodePageReplacesWhatItCannotHold) {
  const QString tagged = OggTagged();
  REQUIRE_FIXTURE(tagged);
  const QString ogg = CopyTo(tagged, "cp.ogg");
  ASSERT_TRUE(VorbisComment(ogg, {QString::fromUtf8("TITLE=Утро 日"), "GENRE=Rock"}));
  // The comment is written while UTF-8 is still selected, and the page changes just before the
  // read. The four Cyrillic letters become d3 f2 f0 ee, the blank stays 20, and the Japanese
  // character, which CP1251 lacks, becomes 3f, a question mark.
  ASSERT_TRUE(codepage::Select("CP1251"));
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_EQ(reader.Title(), QByteArray::fromHex("d3f2f0ee203f"));
}

TEST_F(OggTest, SampleRateAndLeadingId3v2) {
  const QString ogg = Ogg96k();
  REQUIRE_FIXTURE(ogg);
  TOggVorbis reader;
  ASSERT_TRUE(reader.ReadFromFile(ogg));
  EXPECT_EQ(reader.SampleRate(), 96000u);
  EXPECT_EQ(reader.ChannelMode(), "Stereo");
  EXPECT_TRUE(reader.Valid());
  const double duration = reader.Duration();

  // 500 bytes of body and 10 of header make the 510 expected below. The stream behind them is the
  // same, so its sample rate and duration must not move.
  const QByteArray withTag = Id3v2Header(500, false) + QByteArray(500, '\0') + ReadAll(ogg);
  ASSERT_TRUE(ReadBytes(reader, withTag));
  EXPECT_EQ(reader.ID3v2Size(), 510);
  EXPECT_EQ(reader.SampleRate(), 96000u);
  EXPECT_DOUBLE_EQ(reader.Duration(), duration);
}

// A comment without "=" stands for an empty vendor string, and only for an empty one.
TEST_F(OggTest, CommentWithoutEqualsIsTheVendorWhenThereIsNone) {
  auto le32 = [](uint32_t v) {
    QByteArray b(4, '\0');
    WriteLe32(b.data(), v);
    return b;
  };
  // Builds a page holding one packet in one segment. The single lacing byte is the packet length,
  // so the body has to stay below 255 bytes: 255 would mean that the packet goes on. The
  // identification packet has 30 bytes, the comment packets 49 and 52.
  auto page = [](uint32_t sequence, uint8_t flags, const QByteArray& body) {
    OggPage p;
    p.flags = flags;
    p.serial = 7;
    p.sequence = sequence;
    p.segmentCount = 1;
    p.lacing[0] = static_cast<unsigned char>(body.size());
    return OggPageBytes(p, body);
  };
  const QByteArray ident = QByteArray("\001vorbis", 7) + le32(0) + '\x01' + le32(22050) + le32(0) + le32(64000) +
                           le32(0) + QByteArray("\xb8\x01", 2);
  struct Case {
    QByteArray vendor, expected;
  } cases[] = {{"", "just text"}, {"Lib", "Lib"}};
  for (const Case& c : cases) {
    // Three comments follow the vendor, and the last two lack an equals sign. With an empty vendor
    // the first of them, "just text", takes its place, and "other" must not replace it after that.
    // With the vendor "Lib" neither has an effect.
    const QByteArray comments = QByteArray("\003vorbis", 7) + le32(c.vendor.size()) + c.vendor + le32(3) + le32(7) +
                                "TITLE=x" + le32(9) + "just text" + le32(5) + "other" + '\x01';
    TOggVorbis reader;
    ASSERT_TRUE(ReadBytes(reader, page(0, 0x02, ident) + page(1, 0, comments)));
    EXPECT_EQ(reader.Title(), "x");
    EXPECT_EQ(reader.Vendor(), c.expected);
  }
}

TEST_F(OggTest, BrokenStartsFailAndCutFilesStayInBounds) {
  const QString ogg = OggTagged();
  REQUIRE_FIXTURE(ogg);
  const QByteArray good = ReadAll(ogg);
  TOggVorbis reader;
  EXPECT_FALSE(ReadBytes(reader, QByteArray()));
  EXPECT_FALSE(ReadBytes(reader, QByteArray(4000, 'x')));
  // The first packet starts at 28, after the 27 fixed bytes of the page header and one lacing
  // byte. Seven bytes replace seven, so only the codec name changes and the page layout stays
  // intact.
  EXPECT_FALSE(ReadBytes(reader, QByteArray(good).replace(28, 7, "\001theora")));
  // Every cut of the head either fails or reads without going past the data (ASan watches).
  for (int length = 0; length < 400; ++length) ReadBytes(reader, good.left(length));
  // Past the headers a coarser step of 97 keeps the test short. A cut may still read well, but
  // then the size reported cannot be more than what was supplied.
  for (int length = 400; length < good.size(); length += 97) {
    if (ReadBytes(reader, good.left(length))) { EXPECT_LE(reader.FileSize(), length); }
  }
}

TEST(Wma, TagsAndStreamOfAnFfmpegFile) {
  const QString wma = WmaTagged();
  REQUIRE_FIXTURE(wma);
  TWMA reader;
  ASSERT_TRUE(reader.ReadFromFile(wma));
  EXPECT_TRUE(reader.FileReadSuccess());
  EXPECT_EQ(reader.Tag(kWmaTitle), "Night Drive");
  EXPECT_EQ(reader.Tag(kWmaAuthor), "Host");
  EXPECT_EQ(reader.Tag(kWmaAlbum), "Late Show");
  EXPECT_EQ(reader.Tag(kWmaGenre), "Jazz");
  EXPECT_EQ(reader.Tag(kWmaYear), "1999");
  EXPECT_EQ(reader.Tag(kWmaDescription), "Two hours");
  EXPECT_EQ(reader.Channels(), 2);
  EXPECT_EQ(reader.SampleRate(), 22050u);
  EXPECT_EQ(reader.BitRate(), static_cast<int>(reader.BytesPerSecond() * 8 / 1000));
  EXPECT_EQ(reader.ChannelMode(), "Stereo");
}

// Attribute names match without regard to case or outer blanks, as "wM/yEaR" and " WM/Track "
// show. The track bytes 10 27 01 00 are 0x00012710 = 75536, which 16 bits would cut to 10000. The
// bit rate is 16000 * 8 / 1000 = 128, and six channels have no mode name although the stream
// itself is read.
TEST(Wma, HandBuiltHeaders) {
  const QString lyrics(5000, QChar(0x0416));
  const QByteArray file = AsfFile({
      AsfStreamProperties(6, 48000, 16000),
      AsfContentDescription("  Title  ", "Author", "Copy", "Desc", "R"),
      AsfExtendedContent({{"wM/yEaR", 0, AsfString("2004")},
                          {" WM/Track ", 3, QByteArray("\x10\x27\x01\x00", 4)},  // 75536: all 32 bits
                          {"WM/Lyrics", 0, AsfString(lyrics)},
                          {"WM/Genre", 1, QByteArray("\x01\x02", 2)},  // a byte array does not assign
                          {"WM/Description", 0, AsfString("From attribute")}}),
  });
  TWMA reader;
  ASSERT_TRUE(ReadBytes(reader, file));
  EXPECT_EQ(reader.Channels(), 6);
  EXPECT_EQ(reader.ChannelMode(), "Unknown");
  EXPECT_EQ(reader.SampleRate(), 48000u);
  EXPECT_EQ(reader.BitRate(), 128);
  EXPECT_EQ(reader.Tag(kWmaTitle), "Title");
  EXPECT_EQ(reader.Tag(kWmaCopyright), "Copy");
  EXPECT_EQ(reader.Tag(kWmaRating), "R");
  EXPECT_EQ(reader.Tag(kWmaYear), "2004");
  EXPECT_EQ(reader.Tag(kWmaTrack), "75536");
  EXPECT_EQ(reader.Tag(kWmaLyrics).size(), 4096);  // strings are read to 4096 characters
  EXPECT_TRUE(reader.Tag(kWmaGenre).isEmpty());
  EXPECT_EQ(reader.Tag(kWmaDescription), "From attribute");  // the later object wins

  // Not ASF: a successful read with nothing in it. Cut headers stay in bounds.
  ASSERT_TRUE(ReadBytes(reader, QByteArray(100, 'x')));
  EXPECT_TRUE(reader.FileReadSuccess());
  EXPECT_EQ(reader.Channels(), 0);
  for (int length = 0; length < file.size(); length += 7) ReadBytes(reader, file.left(length));
}

// Every reader on every shared sample file: no crash, no hang, nothing read outside the buffers.
TEST(SampleFiles, EveryReaderSurvivesEveryFile) {
  if (!testsupport::HaveTestData()) GTEST_SKIP() << "shared test data missing";
  QDirIterator it(QStringLiteral(VALMORA_TESTDATA_DIR), QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    TID3v1 id3v1;
    TID3v2 id3v2;
    TMPEGaudio mpeg;
    TWAVfile wav;
    TOggVorbis ogg;
    TWMA wma;
    // The six readers share the base class TagReader, so one loop can drive them. They are created
    // anew for each file, and their results are dropped because many of the files are foreign to
    // most of them.
    TagReader* readers[] = {&id3v1, &id3v2, &mpeg, &wav, &ogg, &wma};
    for (TagReader* reader : readers) reader->ReadFromFile(path);
    // These two work on what the read left behind, so they are called as well to run that code on
    // odd values.
    ogg.Valid();
    mpeg.BitRate();
    ++files;
  }
  // Guards against a pass that looked at nothing, for example when the folder is there but nearly
  // empty.
  EXPECT_GT(files, 100);
}

// A bit rate of -1 and a null mode mean that the value is not compared. An empty vbr text is a
// real expectation: no VBR header may be found. Samples that are not installed are passed over one
// by one.
TEST(SampleFiles, MpegFigures) {
  struct Case {
    const char* file;
    int bitRate, sampleRate;
    const char* mode;
    const char* vbr;
  } cases[] = {
      {"taglib/xing.mp3", 32, 44100, nullptr, ""},       // "Xing" only inside the truncated last frame
      {"mutagen/vbri.mp3", 233, 44100, "Stereo", "VBRI"},
      {"mutagen/bad-xing.mp3", 48, 44100, nullptr, "Xing"},  // frame count 0: the frame's bit rate
      {"mutagen/silence-44-s-mpeg2.mp3", -1, 24000, nullptr, "Xing"},
      {"mutagen/silence-44-s-mpeg25.mp3", -1, 12000, nullptr, "Xing"},
      {"mutagen/silence-44-s.mp3", 32, 44100, "Joint Stereo", ""},
  };
  for (const Case& c : cases) {
    const QString path = testsupport::TestDataFile(c.file);
    if (path.isEmpty()) continue;
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(path)) << c.file;
    ASSERT_TRUE(mpeg.Frame().found) << c.file;
    if (c.bitRate >= 0) { EXPECT_EQ(mpeg.BitRate(), c.bitRate) << c.file; }
    EXPECT_EQ(mpeg.SampleRate(), c.sampleRate) << c.file;
    if (c.mode) { EXPECT_EQ(mpeg.ChannelMode(), c.mode) << c.file; }
    // With no header found the length is 0, which makes an empty array that equals the "" in the
    // table. The id is therefore not looked at unless the header was found.
    if (c.vbr) { EXPECT_EQ(QByteArray(mpeg.Vbr().id, mpeg.Vbr().found ? 4 : 0), c.vbr) << c.file; }
  }
  TMPEGaudio mpeg;
  // 552 bytes: less than the 1728 the frame search needs, so no frame (the reference libraries
  // report one).
  const QString shortFile = testsupport::TestDataFile("mutagen/lame397v9short.mp3");
  if (!shortFile.isEmpty()) {
    ASSERT_TRUE(mpeg.ReadFromFile(shortFile));
    EXPECT_FALSE(mpeg.Frame().found);
  }
  const QString empty = testsupport::TestDataFile("mutagen/emptyfile.mp3");
  // An empty file fails to read, unlike the short one above, which reads well and merely has no
  // frame.
  if (!empty.isEmpty()) { EXPECT_FALSE(mpeg.ReadFromFile(empty)); }
}

TEST(SampleFiles, WavOggWmaFigures) {
  struct WavCase {
    const char* file;
    bool valid;
    int channels;
    uint32_t rate;
  } wavs[] = {{"taglib/zero-size-chunk.wav", true, 2, 44100}, {"taglib/segfault.wav", false, 0, 0},
              {"taglib/uint8we.wav", true, 2, 8000}, {"taglib/rf64.wav", false, 0, 0}};
  // A foreign or damaged WAV file still counts as read. What tells it apart is Valid, together
  // with channels and rate of 0.
  for (const WavCase& c : wavs) {
    const QString path = testsupport::TestDataFile(c.file);
    if (path.isEmpty()) continue;
    TWAVfile wav;
    ASSERT_TRUE(wav.ReadFromFile(path)) << c.file;
    EXPECT_EQ(wav.Valid(), c.valid) << c.file;
    EXPECT_EQ(wav.Channels(), c.channels) << c.file;
    EXPECT_EQ(wav.SampleRate(), c.rate) << c.file;
  }
  const QString testOgg = testsupport::TestDataFile("taglib/test.ogg");
  if (!testOgg.isEmpty()) {
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.ReadFromFile(testOgg));
    EXPECT_TRUE(ogg.Valid());
  }
  for (const char* file : {"taglib/multiplex.ogg", "taglib/segfault.oga", "mutagen/empty.oggflac"}) {
    const QString path = testsupport::TestDataFile(file);
    if (path.isEmpty()) continue;
    TOggVorbis ogg;
    // The result of the read is left open for these files, since either outcome is acceptable.
    // What counts is that none of them passes for a valid Vorbis stream.
    ogg.ReadFromFile(path);
    EXPECT_FALSE(ogg.Valid()) << file;
  }
  const QString wma = testsupport::TestDataFile("taglib/silence-1.wma");
  if (!wma.isEmpty()) {
    TWMA reader;
    ASSERT_TRUE(reader.ReadFromFile(wma));
    EXPECT_EQ(reader.Tag(kWmaTitle), "test");
    EXPECT_EQ(reader.SampleRate(), 48000u);
    EXPECT_EQ(reader.Channels(), 2);
    EXPECT_EQ(reader.BitRate(), 64);
  }
}

}  // namespace
