// The header-only lengths against FFmpeg's demuxing and decoding: each file either gets the very
// same answer from its headers, or none (and FileLengthMs then asks FFmpeg).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "common/audio/file_decoder.h"
#include "common/audio/file_length.h"
#include "common/audio/quick_length.h"
#include "common/testsupport/testsupport.h"

namespace {

using testsupport::RunTool;

// What decoding the file through gives, in ms (the length FileLengthMs must report).
uint32_t DecodedMs(const QString& path) {
  audio::Error error;
  const std::unique_ptr<audio::FileDecoder> decoder = audio::FileDecoder::OpenUnmeasured(path, error);
  if (!decoder) return 0;
  std::vector<float> scratch(4096 * static_cast<size_t>(decoder->Channels()));
  while (decoder->Read(scratch.data(), 4096) > 0) {
  }
  return static_cast<uint32_t>(decoder->Position() * 1000 / decoder->SampleRate());
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An ID3v2.3 tag of `body` bytes of padding (a tag with a picture, as far as the walk cares).
QByteArray Id3v2(int body) {
  QByteArray tag("ID3\x03\x00\x00", 6);
  for (int shift : {21, 14, 7, 0}) tag.append(char((body >> shift) & 0x7F));
  return tag + QByteArray(body, '\0');
}

void Append32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// A 32-bit float WAV (tag 3, as sox and editors write it) with an odd-sized chunk, and its pad
// byte, before the data.
QString FloatWav(const QString& path) {
  const std::vector<float> samples = testsupport::MakeTone({{0.7, 440, 0.3}}, 48000, 1);
  QByteArray fmt;
  for (uint16_t v : {uint16_t(3), uint16_t(1)}) fmt.append(char(v & 0xFF)).append(char(v >> 8));
  Append32(fmt, 48000);
  Append32(fmt, 48000 * 4);
  fmt.append("\x04\x00\x20\x00", 4);
  QByteArray body("WAVEfmt ");
  Append32(body, 16);
  body += fmt + "JUNK";
  Append32(body, 3);
  body += QByteArray("abc\0", 4) + "data";
  Append32(body, uint32_t(samples.size() * 4));
  body.append(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 4));
  QByteArray file("RIFF");
  Append32(file, uint32_t(body.size()));
  return WriteAll(path, file + body) ? path : QString();
}

class QuickLengthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    wav_ = Path("tone.wav");
    ASSERT_TRUE(testsupport::WriteWav(wav_, testsupport::MakeTone({{1.3, 440, 0.3}}, 44100, 2), 44100, 2));
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Lame(const QString& name, const QStringList& args) {
    const QString out = Path(name);
    return RunTool("lame", QStringList{"--quiet"} + args + QStringList{wav_, out}) ? out : QString();
  }
  QString Ffmpeg(const QString& name, const QStringList& args) {
    const QString out = Path(name);
    return testsupport::FfmpegEncode(wav_, out, args) ? out : QString();
  }
  QTemporaryDir dir_;
  QString wav_;
};

TEST_F(QuickLengthTest, HeadersGiveTheDemuxedLength) {
  if (!testsupport::HaveTool("lame") || !testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "lame and ffmpeg needed";
  struct Case { const char* name; QString path; };
  std::vector<Case> cases = {
      {"wav pcm16", wav_},
      {"wav pcm8 mono", Ffmpeg("u8.wav", {"-c:a", "pcm_u8", "-ac", "1"})},
      {"wav float, odd chunk before data", FloatWav(Path("f32.wav"))},
      {"mp3 cbr (Info)", Lame("cbr.mp3", {"-b", "128"})},
      {"mp3 cbr, no Info", Lame("cbr-nt.mp3", {"-b", "128", "-t"})},
      {"mp3 vbr (Xing)", Lame("vbr.mp3", {"-V", "4"})},
      {"mp3 vbr, no Xing", Ffmpeg("vbr-nx.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"})},
      {"mp3 ID3v2 + ID3v1", Lame("tags.mp3", {"-b", "128", "--tt", "Title", "--add-id3v2"})},
      {"mp3 MPEG-2", Lame("mpeg2.mp3", {"-b", "64", "--resample", "22.05"})},
      {"mp3 MPEG-2, no Info", Lame("mpeg2-nt.mp3", {"-b", "64", "--resample", "22.05", "-t"})},
      {"flac", Ffmpeg("tone.flac", {"-c:a", "flac"})},
      {"flac, blocks of 1000 (a size its header codes in full)", Ffmpeg("tone-1000.flac", {"-c:a", "flac", "-frame_size", "1000"})},
  };
  // ID3v2 tags larger than the head read first: the file is mapped and walked.
  const QByteArray cbr = ReadAll(Path("cbr.mp3"));
  const QString bigTag = Path("big-tag.mp3");
  if (WriteAll(bigTag, Id3v2(40000) + cbr)) cases.push_back({"mp3 40 KB ID3v2", bigTag});
  const QString bigTagNoInfo = Path("big-tag-nt.mp3");
  if (WriteAll(bigTagNoInfo, Id3v2(40000) + ReadAll(Path("cbr-nt.mp3")))) cases.push_back({"mp3 40 KB ID3v2, no Info", bigTagNoInfo});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.isEmpty());
    const std::optional<audio::DemuxedLength> quick = audio::QuickLength(c.path);
    const audio::DemuxedLength demuxed = audio::DemuxLength(c.path);
    ASSERT_TRUE(quick.has_value());
    EXPECT_GT(quick->frames, 0);
    EXPECT_EQ(quick->frames, demuxed.frames);
    EXPECT_EQ(quick->sampleRate, demuxed.sampleRate);
    EXPECT_EQ(quick->channels, demuxed.channels);
    EXPECT_EQ(FileLengthMs(c.path), DecodedMs(c.path));
  }
}

// Cut, damaged and foreign files: no header answer that differs from FFmpeg's, and no crash.
TEST_F(QuickLengthTest, DoubtfulFilesAreLeftToFfmpeg) {
  if (!testsupport::HaveTool("lame")) GTEST_SKIP() << "lame needed";
  const QByteArray wav = ReadAll(wav_);
  const QByteArray vbr = ReadAll(Lame("vbr.mp3", {"-V", "4"}));
  const QByteArray flac = ReadAll(Ffmpeg("tone.flac", {"-c:a", "flac"}));
  ASSERT_FALSE(flac.isEmpty());
  ASSERT_FALSE(vbr.isEmpty());
  QByteArray spdif = wav;
  const QByteArray burst("\x72\xF8\x1F\x4E\x01\x00\x00\x10", 8);
  spdif.replace(44 + 400, burst.size(), burst);
  QByteArray streamed = wav;
  streamed.replace(40, 4, QByteArray(4, '\0'));  // data size 0, as a recorder that never finished writes
  QByteArray damaged = vbr;
  for (qsizetype i = damaged.size() / 3; i < damaged.size() / 2; i += 97) damaged[i] = char(0xFF);
  // `headerStands`: frames damaged in place (their bytes overwritten, the file's size and the
  // Xing / Info counts unchanged) are not looked for: the header's count is the length, and the
  // deck ends early there as with any decoder that stops before the length.
  struct Case { const char* name; QByteArray bytes; bool quickMayAnswer; bool headerStands = false; };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"garbage", QByteArray(5000, char(0xFF)), false},
      {"wav cut inside data", wav.left(wav.size() / 2), false},
      {"wav header only", wav.left(44), false},
      {"wav data size 0", streamed, false},
      {"wav carrying an S/PDIF burst", spdif, false},
      {"mp3 cut in half (Xing count longer than the file)", vbr.left(vbr.size() / 2), true},
      {"mp3 damaged in the middle", damaged, true, true},
      {"mp3 of two frames", vbr.mid(0, 2 * 417), false},
      // A FLAC file's sample count stands only when its last frame ends the file there.
      {"flac cut", flac.left(flac.size() * 2 / 3), false},
      {"flac with bytes after its frames", flac + QByteArray(300, '\x5A'), false},
      {"riff without wave", "RIFF\x10\0\0\0AVI LIST" + QByteArray(64, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path("doubtful.bin");
    ASSERT_TRUE(WriteAll(path, c.bytes));
    const std::optional<audio::DemuxedLength> quick = audio::QuickLength(path);
    if (!c.quickMayAnswer) {
      EXPECT_FALSE(quick.has_value());
    }
    if (quick) {
      EXPECT_EQ(quick->frames, audio::DemuxLength(path).frames);
    }
    if (c.headerStands) {
      ASSERT_TRUE(quick.has_value());
      EXPECT_EQ(FileLengthMs(path), static_cast<uint32_t>(quick->frames * 1000 / quick->sampleRate));
    } else {
      EXPECT_EQ(FileLengthMs(path), DecodedMs(path));
    }
  }
}

TEST(QuickLengthSharedData, MatchesFfmpegOnEveryMp3AndWav) {
  const QString root = testsupport::TestDataFile(".");
  if (root.isEmpty() || !QDir(root).exists()) GTEST_SKIP() << "no shared test data";
  int files = 0;
  QDirIterator it(root, {"*.mp3", "*.wav", "*.MP3", "*.WAV"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    ++files;
    const std::optional<audio::DemuxedLength> quick = audio::QuickLength(path);
    if (quick) {
      EXPECT_EQ(quick->frames, audio::DemuxLength(path).frames);
    }
    EXPECT_EQ(FileLengthMs(path), DecodedMs(path));
  }
  if (files == 0) GTEST_SKIP() << "no MP3 or WAV files in the shared test data";
}

}  // namespace
