// Lengths and silence ends against decoding: for the files that went wrong (chained Ogg, Opus,
// VBR jingles with long silent tails, Ogg tails, MP3 with junk or cut short, truncated WMA, AAC
// in MP4), WMA 1 and 2, and every file of the shared test data, the length FileLengthMs reports
// is the number of frames the decoder gives (within 1 ms), and AnalyzeSilence finds what a scan
// of all decoded samples finds.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "common/audio/file_decoder.h"
#include "common/audio/file_length.h"
#include "common/audio/mp3_frames.h"
#include "common/audio/tests/audio_test_files.h"
#include "common/engine/audio_engine.h"
#include "common/testsupport/testsupport.h"

using testsupport::ToneSegment;

namespace {

// Decoding stops here: a scan of this much is enough for any fixture, and keeps the walk quick
// under the sanitizers.
constexpr int64_t kMaxDecodedFrames = 60 * 48000;

struct Decoded {
  bool ok = false;
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  int64_t Frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
  double Ms() const { return rate ? Frames() * 1000.0 / rate : 0; }
};

Decoded DecodeAll(const QString& path) {
  Decoded out;
  audio::Error error;
  const std::unique_ptr<audio::FileDecoder> decoder = audio::FileDecoder::OpenUnmeasured(path, error);
  if (!decoder) return out;
  out.rate = decoder->SampleRate();
  out.channels = decoder->Channels();
  std::vector<float> block(4096 * static_cast<size_t>(out.channels));
  int n;
  while (out.Frames() < kMaxDecodedFrames && (n = decoder->Read(block.data(), 4096)) > 0)
    out.samples.insert(out.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n) * out.channels);
  out.ok = out.Frames() < kMaxDecodedFrames;
  return out;
}

// The silence ends by the deck's rule, on all decoded samples at once: the head is the first
// sample above the threshold, moved back over the samples above a quarter of it within its block
// of 5000; the tail starts after the last sample above half the threshold.
struct Ends {
  int64_t startBytes = 0;
  int64_t tailBytes = 0;
};
Ends ScanEnds(const std::vector<float>& x, float threshold) {
  Ends ends;
  const int64_t n = static_cast<int64_t>(x.size());
  int64_t i = 0;
  while (i < n && std::fabs(x[static_cast<size_t>(i)]) <= threshold) ++i;
  if (i == n) {
    ends.startBytes = 4 * n;
    return ends;
  }
  const int64_t blockStart = i / 5000 * 5000;
  while (i > blockStart && std::fabs(x[static_cast<size_t>(i)]) > threshold * 0.25f) --i;
  ends.startBytes = 4 * i;
  int64_t end = n;
  while (end > 0 && std::fabs(x[static_cast<size_t>(end - 1)]) <= threshold * 0.5f) --end;
  ends.tailBytes = 4 * (n - end);
  return ends;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The generated fixtures, each made once for the whole test program.
class Fixtures {
 public:
  static Fixtures& Get() {
    static Fixtures fixtures;
    return fixtures;
  }
  struct File {
    QString name;
    QString path;
  };
  const std::vector<File>& Files() const { return files_; }
  QString Path(const QString& name) const {
    for (const File& f : files_)
      if (f.name == name) return f.path;
    return {};
  }
  bool complete = false;  // every encoder was there

 private:
  Fixtures() {
    if (!dir_.isValid()) return;
    const QString d = dir_.path();
    bool ok = true;
    const auto add = [&](const QString& name, const QString& path) {
      if (path.isEmpty()) ok = false;
      else files_.push_back({name, path});
    };
    const auto encodeWav = [&](const QString& base, const std::vector<ToneSegment>& segments, int rate, int channels) {
      const QString wav = d + "/" + base + ".wav";
      return testsupport::WriteWav(wav, testsupport::MakeTone(segments, rate, channels), rate, channels) ? wav : QString();
    };
    const auto oggenc = [&](const QString& wav, const QString& out, const QStringList& extra = {}) {
      return !wav.isEmpty() && testsupport::RunTool("oggenc", QStringList{"--quiet", "-q", "3"} + extra + QStringList{wav, "-o", out})
                 ? out
                 : QString();
    };
    const auto ffmpeg = [&](const QString& wav, const QString& out, const QStringList& args) {
      return !wav.isEmpty() && testsupport::FfmpegEncode(wav, out, args) ? out : QString();
    };
    const auto lame = [&](const QString& wav, const QString& out, const QStringList& args) {
      return !wav.isEmpty() && testsupport::RunTool("lame", QStringList{"--quiet"} + args + QStringList{wav, out}) ? out
                                                                                                           : QString();
    };
    if (!testsupport::HaveTool("oggenc") || !testsupport::HaveTool("lame") || !testsupport::HaveTool("ffmpeg")) return;

    // Chained Ogg: links of 3.0 s (44.1 kHz), 2.0 s (48 kHz, another pitch) and 2.5 s, one after
    // another in one file.
    const QString a = oggenc(encodeWav("link-a", {{3.0, 440, 0.5}}, 44100, 2), d + "/link-a.ogg");
    const QString b = oggenc(encodeWav("link-b", {{2.0, 660, 0.5}}, 48000, 2), d + "/link-b.ogg");
    const QString c = oggenc(encodeWav("link-c", {{2.5, 550, 0.5}}, 44100, 2), d + "/link-c.ogg");
    if (!a.isEmpty() && !b.isEmpty() && !c.isEmpty()) {
      WriteAll(d + "/chain2.ogg", ReadAll(a) + ReadAll(c));
      WriteAll(d + "/chain3.ogg", ReadAll(a) + ReadAll(b) + ReadAll(c));
      add("chained ogg, two links", d + "/chain2.ogg");
      add("chained ogg, three links, one at 48 kHz", d + "/chain3.ogg");
    } else {
      ok = false;
    }

    // Jingles: 0.25 s of silence, 1 s of tone, 5 s of silence.
    const QString jingle = encodeWav("jingle", {{0.25, 0, 0}, {1.0, 440, 0.5}, {5.0, 0, 0}}, 44100, 2);
    add("jingle wav", jingle);
    add("jingle mp3 vbr (Xing)", lame(jingle, d + "/jingle-vbr.mp3", {"-V", "4"}));
    add("jingle mp3 vbr, no Xing", ffmpeg(jingle, d + "/jingle-nx.mp3", {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}));
    add("jingle ogg", oggenc(jingle, d + "/jingle.ogg"));
    add("jingle opus", ffmpeg(jingle, d + "/jingle.opus", {"-c:a", "libopus", "-b:a", "96k"}));
    add("jingle wma", ffmpeg(jingle, d + "/jingle.wma", {"-c:a", "wmav2", "-b:a", "128k"}));

    // Music with 0.8 s of silence at its end, in Ogg at two rates (the seek of the tail scan
    // landed inexactly on the 22.05 kHz file).
    const QString tail = encodeWav("tail", {{8.0, 700, 0.5}, {0.8, 0, 0}}, 44100, 2);
    add("ogg, silent tail", oggenc(tail, d + "/tail.ogg"));
    add("ogg 22.05 kHz, silent tail", oggenc(tail, d + "/tail22.ogg", {"--resample", "22050"}));

    // MP3 damaged the ways a library's files are: junk between two frames, cut at a frame
    // boundary before the LAME header's end padding, cut inside a frame.
    const QString music = encodeWav("music", {{1.0, 300, 0.4}, {1.0, 500, 0.4}, {1.0, 800, 0.4}}, 44100, 2);
    const QString vbr = lame(music, d + "/music-vbr.mp3", {"-V", "4"});
    add("mp3 vbr", vbr);
    add("mp3 cbr", lame(music, d + "/music-cbr.mp3", {"-b", "128"}));
    const QByteArray mp3 = ReadAll(vbr);
    std::vector<int64_t> offsets;
    audio::ScanMp3Frames(reinterpret_cast<const uchar*>(mp3.constData()), mp3.size(), &offsets);
    if (offsets.size() > 20) {
      std::mt19937 random(7);
      QByteArray junk;
      for (int i = 0; i < 300; ++i) junk.append(static_cast<char>(random() % 0xFF));
      const qsizetype middle = static_cast<qsizetype>(offsets[offsets.size() / 2]);
      WriteAll(d + "/junk.mp3", mp3.left(middle) + junk + mp3.mid(middle));
      add("mp3 with junk between frames", d + "/junk.mp3");
      WriteAll(d + "/cut-lame.mp3", mp3.left(static_cast<qsizetype>(offsets[offsets.size() - 3])));
      add("mp3 cut before its end padding", d + "/cut-lame.mp3");
      const int64_t last = offsets[offsets.size() - 2];
      WriteAll(d + "/cut-frame.mp3", mp3.left(static_cast<qsizetype>(last + (offsets.back() - last) / 2)));
      add("mp3 whose last frame is cut short", d + "/cut-frame.mp3");
    } else {
      ok = false;
    }

    const QString wma = ffmpeg(music, d + "/music.wma", {"-c:a", "wmav2", "-b:a", "128k"});
    add("wma", wma);
    if (!wma.isEmpty()) {
      const QByteArray bytes = ReadAll(wma);
      WriteAll(d + "/cut.wma", bytes.left(bytes.size() / 2));
      add("wma cut in half", d + "/cut.wma");
    }
    add("wma 1", ffmpeg(music, d + "/music-v1.wma", {"-c:a", "wmav1", "-b:a", "64k", "-ar", "32000"}));
    add("wma 22.05 kHz mono", ffmpeg(music, d + "/music-22.wma", {"-c:a", "wmav2", "-b:a", "32k", "-ar", "22050", "-ac", "1"}));
    add("aac in mp4", ffmpeg(music, d + "/music.m4a", {"-c:a", "aac", "-b:a", "128k"}));
    add("aac in 3gp", ffmpeg(music, d + "/music.3gp", {"-c:a", "aac", "-b:a", "64k", "-ar", "22050", "-ac", "1"}));
    add("ac-3 in mp4", ffmpeg(music, d + "/music-ac3.mp4", {"-c:a", "ac3"}));
    add("opus", ffmpeg(music, d + "/music.opus", {"-c:a", "libopus"}));
    const QString flac = ffmpeg(encodeWav("six", {{1.5, 440, 0.5}}, 44100, 6), d + "/six.flac", {"-c:a", "flac"});
    add("5.1 flac", flac);
    if (!flac.isEmpty()) {
      const QByteArray bytes = ReadAll(flac);
      WriteAll(d + "/cut.flac", bytes.left(bytes.size() * 2 / 3));
      add("flac cut short", d + "/cut.flac");
    }
    complete = ok;
  }
  QTemporaryDir dir_;
  std::vector<File> files_;
};

#define REQUIRE_FIXTURES()                                                                        \
  do {                                                                                            \
    if (!Fixtures::Get().complete) GTEST_SKIP() << "oggenc, lame and ffmpeg (with libopus) needed"; \
  } while (0)

// The length and the silence ends of one file against its decoded samples. Returns false (with
// a failure recorded) when they differ.
void CheckAgainstDecoding(const QString& path, bool mustDecode) {
  const Decoded decoded = DecodeAll(path);
  const uint32_t length = FileLengthMs(path);
  if (!decoded.ok) {
    EXPECT_FALSE(mustDecode) << "does not decode";
    if (decoded.rate == 0) {
      EXPECT_EQ(length, 0u);  // no decoder: no length
    }
    return;
  }
  EXPECT_NEAR(length, decoded.Ms(), 1.0) << decoded.Frames() << " frames at " << decoded.rate << " Hz";

  TAudioEngine deck(nullptr);
  deck.fileName = path;
  deck.silenceThreshold = SilenceThresholdFromSetting(50);
  SilenceInfo info;
  deck.AnalyzeSilence(info);
  deck.Release();
  const Ends ends = ScanEnds(decoded.samples, deck.silenceThreshold);
  const int64_t oneMs = 4LL * decoded.channels * decoded.rate / 1000;
  EXPECT_EQ(info.totalBytes, static_cast<int32_t>(decoded.samples.size() * 4));
  EXPECT_EQ(info.startBytes, ends.startBytes);
  EXPECT_NEAR(info.tailBytes, ends.tailBytes, oneMs) << "start " << info.startSeconds << " s";
  EXPECT_LE(info.startBytes + info.tailBytes, info.totalBytes);
}

TEST(Lengths, GeneratedFixturesMatchTheirDecodedSamples) {
  REQUIRE_FIXTURES();
  for (const Fixtures::File& f : Fixtures::Get().Files()) {
    SCOPED_TRACE(f.name.toStdString());
    CheckAgainstDecoding(f.path, true);
  }
}

// WMA lengths come from a walk of the ASF packets' headers (FFmpeg reading every packet cost most
// of a first FileLengthMs): it counts what the decoder gives. A cut file, which the walk refuses,
// is left to FFmpeg's reading (and matches its decoding above all the same).
TEST(Lengths, WmaPacketWalkCountsWhatTheDecoderGives) {
  REQUIRE_FIXTURES();
  for (const char* name : {"jingle wma", "wma", "wma 1", "wma 22.05 kHz mono"}) {
    SCOPED_TRACE(name);
    const QString path = Fixtures::Get().Path(name);
    EXPECT_EQ(audio::WmaPacketWalkFrames(path), DecodeAll(path).Frames());
  }
  EXPECT_EQ(audio::WmaPacketWalkFrames(Fixtures::Get().Path("wma cut in half")), -1);
}

// Each link counts at its own rate and plays at it through the resampler: the length is the sum
// of the links, and the 48 kHz link keeps its pitch.
TEST(Lengths, ChainedOggSumsItsLinksAndResamplesThem) {
  REQUIRE_FIXTURES();
  EXPECT_NEAR(FileLengthMs(Fixtures::Get().Path("chained ogg, two links")), 5500, 1);
  const QString three = Fixtures::Get().Path("chained ogg, three links, one at 48 kHz");
  EXPECT_NEAR(FileLengthMs(three), 7500, 1);
  const Decoded decoded = DecodeAll(three);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.rate, 44100);
  const auto hz = [&](double from, double to) {
    return audiotest::ZeroCrossingHz(decoded.samples, static_cast<size_t>(from * 44100), static_cast<size_t>(to * 44100));
  };
  EXPECT_NEAR(hz(0.5, 2.5), 440, 3);
  EXPECT_NEAR(hz(3.5, 4.5), 660, 3);
  EXPECT_NEAR(hz(5.5, 7.0), 550, 3);
}

// Where timestamps do not tell positions (every link of a chained file starts them again; an MP3
// with junk between frames has lost frames there and is VBR), a seek still lands exactly:
// reading after it gives what reading straight through gives.
TEST(Lengths, SeeksLandExactlyWhereTimestampsDoNotTell) {
  REQUIRE_FIXTURES();
  for (const char* name : {"chained ogg, three links, one at 48 kHz", "mp3 with junk between frames"}) {
    SCOPED_TRACE(name);
    const QString path = Fixtures::Get().Path(name);
    const Decoded decoded = DecodeAll(path);
    ASSERT_TRUE(decoded.ok);
    audio::Error error;
    const std::unique_ptr<audio::FileDecoder> decoder = audio::FileDecoder::Open(path, error);
    ASSERT_TRUE(decoder);
    const int64_t frames = decoded.Frames();
    for (const int64_t frame : {frames * 4 / 5, frames / 2, int64_t{20000}, frames * 2 / 3}) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(decoder->Seek(frame));
      std::vector<float> got(2 * 2000);
      ASSERT_EQ(decoder->Read(got.data(), 2000), 2000);
      EXPECT_EQ(got, std::vector<float>(decoded.samples.begin() + frame * 2, decoded.samples.begin() + frame * 2 + 4000));
    }
  }
}

// What the faults looked like: the jingle's tail was everything after the head (the track was
// skipped), the Ogg tail was 0.28 s of 0.8 s, Opus counted its pre-skip, the MP3s counted lost
// or missing frames or cut padding that was not there.
TEST(Lengths, TheFaultyFilesGiveTheirRealLengthsAndEnds) {
  REQUIRE_FIXTURES();
  TAudioEngine deck(nullptr);
  deck.silenceThreshold = SilenceThresholdFromSetting(50);
  for (const char* name : {"jingle mp3 vbr (Xing)", "jingle mp3 vbr, no Xing", "jingle ogg", "jingle opus"}) {
    SCOPED_TRACE(name);
    deck.fileName = Fixtures::Get().Path(name);
    SilenceInfo info;
    deck.AnalyzeSilence(info);
    EXPECT_NEAR(info.startSeconds, 0.25, 0.03);
    EXPECT_NEAR(info.tailSeconds, 5.0, 0.06);
  }
  for (const char* name : {"ogg, silent tail", "ogg 22.05 kHz, silent tail"}) {
    SCOPED_TRACE(name);
    deck.fileName = Fixtures::Get().Path(name);
    SilenceInfo info;
    deck.AnalyzeSilence(info);
    EXPECT_NEAR(info.tailSeconds, 0.8, 0.02);
  }
  deck.Release();
  EXPECT_NEAR(FileLengthMs(Fixtures::Get().Path("opus")), 3000, 1);
  // FFmpeg's own command-line decoder is the reference for the damaged MP3s.
  for (const char* name : {"mp3 with junk between frames", "mp3 cut before its end padding", "mp3 whose last frame is cut short"}) {
    SCOPED_TRACE(name);
    const QString path = Fixtures::Get().Path(name);
    const QString raw = path + ".raw";
    ASSERT_TRUE(testsupport::RunTool("ffmpeg", {"-v", "quiet", "-y", "-i", path, "-f", "f32le", "-ac", "1", raw}));
    EXPECT_NEAR(FileLengthMs(path), QFileInfo(raw).size() / 4 * 1000.0 / 44100, 1.0);
  }
}

// Every file of the shared test data that decodes: the same rule. Files nothing decodes have no
// length.
TEST(Lengths, EveryFileOfTheSharedTestData) {
  const QString root = testsupport::TestDataFile(".");
  if (root.isEmpty()) GTEST_SKIP() << "no shared test data";
  int files = 0;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(".md")) continue;
    SCOPED_TRACE(path.toStdString());
    ++files;
    CheckAgainstDecoding(path, false);
  }
  EXPECT_GT(files, 100);
}

}  // namespace
