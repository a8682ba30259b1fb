// The audio layer on the offline device: decoding, lengths, seeking, the signal path of a stream
// (DSP chain, rate, volume and its slides, pan, global volume), user and tempo streams, levels,
// spectrum, WAV capture and the device fallback.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/decoders.h"
#include "common/audio/file_decoder.h"
#include "common/audio/file_length.h"
#include "common/audio/mp3_frames.h"
#include "common/audio/stream_core.h"
#include "common/audio/wav_writer.h"
#include "common/audio/tests/audio_test_files.h"

using audiotest::Format;
using audiotest::kRate;
using testsupport::ToneSegment;

namespace {

class AudioLayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(audio::DeviceInit(audio::kOfflineDevice, kRate)); }
  void TearDown() override {
    audio::FreeAll();
    audio::SetGlobalStreamVolume(100);
    audio::SetVolumeCurve(false);
  }
  QString Wav(const QString& name, const std::vector<ToneSegment>& segments, int channels = 2, int rate = kRate) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone(segments, rate, channels), rate, channels, true));
    return path;
  }
  // A constant signal: levels can be read off any sample.
  QString Dc(const QString& name, double seconds, float value, int channels = 2, int rate = kRate) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::WriteWav(path, std::vector<float>(static_cast<size_t>(seconds * rate) * channels, value), rate,
                                      channels, true));
    return path;
  }
  static std::vector<float> RenderSeconds(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate) * 2);
    audio::Render(static_cast<int>(out.size() / 2), out.data());
    return out;
  }
  // Every frame of a decode-only stream.
  static std::vector<float> ReadAll(audio::Stream s) {
    std::vector<float> all, block(8192);
    int n;
    while ((n = audio::Read(s, block.data(), static_cast<int>(block.size()))) > 0) all.insert(all.end(), block.begin(), block.begin() + n);
    return all;
  }
  QTemporaryDir dir;
};

TEST_F(AudioLayer, RendersAFileExactlyAndEndsWhenItHasBeenHeard) {
  const QString path = Wav("tone.wav", {{0.5, 440, 0.5}});
  const std::vector<float> source = testsupport::MakeTone({{0.5, 440, 0.5}}, kRate, 2);
  audio::StreamOwner s(audio::StreamCreateFile(path, 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(audio::GetLength(s.Get()), static_cast<int64_t>(source.size() * 4));
  ASSERT_TRUE(audio::Play(s.Get()));
  const std::vector<float> out = RenderSeconds(0.25);
  // Same rate, full volume: the samples pass untouched (the 16-bit WAV was written as float).
  for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], source[i]) << i;
  EXPECT_EQ(audio::GetPosition(s.Get()), static_cast<int64_t>(out.size() * 4));
  EXPECT_EQ(audio::IsActive(s.Get()), audio::Activity::Playing);
  const std::vector<float> rest = RenderSeconds(0.3);
  EXPECT_EQ(audio::IsActive(s.Get()), audio::Activity::Stopped);
  EXPECT_EQ(audiotest::Peak(rest, source.size() / 2 - out.size() / 2, rest.size() / 2), 0.0f);
  EXPECT_EQ(audio::GetPosition(s.Get()), audio::GetLength(s.Get()));
}

// Lengths are the decoded samples, for every kind of MP3, Ogg, WMA and WAV; and reading after a
// seek is what reading straight through gives there.
class FormatTest : public AudioLayer, public ::testing::WithParamInterface<Format> {};

TEST_P(FormatTest, LengthMatchesDecodingAndSeeksAreExact) {
  const Format format = GetParam();
  if (*audiotest::ToolFor(format) && !testsupport::HaveTool(audiotest::ToolFor(format)))
    GTEST_SKIP() << audiotest::ToolFor(format) << " not installed";
  // Noise-like content (three detuned tones) so that a misplaced seek cannot match by chance.
  const QString path = audiotest::MakeFile(dir.path(), QString::fromUtf8("тон ü"),
                                           {{0.3, 0, 0}, {2.2, 997, 0.4}, {0.5, 3001, 0.3}}, format);
  ASSERT_FALSE(path.isEmpty());
  audio::StreamOwner s(audio::StreamCreateFile(path, audio::kStreamDecodeOnly));
  ASSERT_TRUE(s) << audio::ErrorText(audio::LastError()).toStdString();
  audio::StreamInfo info;
  ASSERT_TRUE(audio::GetInfo(s.Get(), &info));
  EXPECT_EQ(info.sampleRate, kRate);
  EXPECT_EQ(info.channels, 2);
  const std::vector<float> all = ReadAll(s.Get());
  const int64_t decoded = static_cast<int64_t>(all.size() / 2);
  const int64_t length = audio::GetLength(s.Get()) / 8;
  EXPECT_EQ(length, decoded) << audiotest::FormatName(format);  // the length is what the stream gives
  EXPECT_NEAR(FileLengthMs(path), length * 1000.0 / kRate, 1.0);
  if (format == Format::Wav || format == Format::Mp3Cbr || format == Format::Mp3VbrXing) {
    EXPECT_EQ(decoded, static_cast<int64_t>(3.0 * kRate));  // gapless: exactly what was encoded
  }

  for (const int64_t frame : {int64_t{0}, int64_t{30000}, int64_t{kRate * 3 / 2 + 7}, decoded - 5000, decoded / 3}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(audio::SetPosition(s.Get(), frame * 8));
    EXPECT_EQ(audio::GetPosition(s.Get()), frame * 8);
    std::vector<float> got(8000);
    const int n = audio::Read(s.Get(), got.data(), static_cast<int>(got.size()));
    ASSERT_GT(n, 0);
    const size_t compare = std::min<size_t>(static_cast<size_t>(n), all.size() - static_cast<size_t>(frame) * 2);
    int bad = 0;
    for (size_t i = 0; i < compare; ++i)
      if (std::fabs(got[i] - all[static_cast<size_t>(frame) * 2 + i]) > 1e-6f) ++bad;
    EXPECT_EQ(bad, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest,
                         ::testing::Values(Format::Wav, Format::Mp3Cbr, Format::Mp3VbrXing, Format::Mp3VbrNoXing,
                                           Format::Ogg, Format::Wma),
                         [](const auto& param) {
                           QString name = audiotest::FormatName(param.param);
                           return name.replace('-', '_').toStdString();
                         });

TEST_F(AudioLayer, FilesThatCannotBeOpenedAreClearErrors) {
  QFile text(dir.filePath("notes.mp3"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("just some words, no audio at all\n");
  text.close();
  const struct {
    QString path;
    audio::Error error;
  } cases[] = {
      {dir.filePath("missing.wav"), audio::Error::FileOpen},
      {dir.filePath("notes.mp3"), audio::Error::FileFormat},
      // A name is a file name, never an instruction to FFmpeg's network or concat protocols.
      {"http://127.0.0.1:9/x.mp3", audio::Error::FileOpen},
      {"concat:" + dir.filePath("notes.mp3"), audio::Error::FileOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(audio::StreamCreateFile(c.path, 0), audio::Stream::None);
    EXPECT_EQ(audio::LastError(), c.error);
    EXPECT_EQ(FileLengthMs(c.path), 0u);
  }
}

TEST_F(AudioLayer, ATruncatedFileEndsItsStreamOnlyAndTheOtherPlaysOn) {
  VALMORA_REQUIRE_TOOL("lame");
  const QString mp3 = audiotest::MakeFile(dir.path(), "long", {{3.0, 500, 0.5}}, Format::Mp3Cbr);
  ASSERT_FALSE(mp3.isEmpty());
  // Cut the file in the middle of a frame, about a second in, and add garbage.
  QFile f(mp3);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.read(16000 + 211);
  f.close();
  bytes.append(QByteArray(3000, '\x5a'));
  QFile cut(dir.filePath("cut.mp3"));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(bytes);
  cut.close();
  audio::StreamOwner broken(audio::StreamCreateFile(cut.fileName(), 0));
  audio::StreamOwner good(audio::StreamCreateFile(Wav("good.wav", {{2.0, 1000, 0.25}}), 0));
  ASSERT_TRUE(broken && good);
  audio::Play(broken.Get());
  audio::Play(good.Get());
  std::vector<float> out = RenderSeconds(1.8);
  EXPECT_EQ(audio::IsActive(broken.Get()), audio::Activity::Stopped);
  EXPECT_EQ(audio::IsActive(good.Get()), audio::Activity::Playing);
  // After the broken stream has ended only the good tone is left, unbroken.
  EXPECT_NEAR(audiotest::ToneAmplitude(out, 1000, kRate * 3 / 2, kRate * 17 / 10), 0.25, 0.002);
  EXPECT_LT(audiotest::ToneAmplitude(out, 500, kRate * 3 / 2, kRate * 17 / 10), 0.002);
}

TEST_F(AudioLayer, VolumeSlidesRampPerSampleAndASetCancelsThem) {
  audio::StreamOwner s(audio::StreamCreateFile(Dc("dc.wav", 3.0, 0.8f), 0));
  ASSERT_TRUE(s);
  audio::Play(s.Get());
  ASSERT_TRUE(audio::SlideVolume(s.Get(), 0, 1000));
  EXPECT_EQ(audio::IsSliding(s.Get()), audio::kSlideVolume);
  std::vector<float> out = RenderSeconds(0.5);
  EXPECT_NEAR(audio::GetVolume(s.Get()), 50, 1);
  EXPECT_EQ(audio::IsSliding(s.Get()), audio::kSlideVolume);
  // A ramp, not steps: neighbouring samples differ by a tiny amount only.
  float largestStep = 0;
  for (size_t f = 1; f < out.size() / 2; ++f) largestStep = std::max(largestStep, std::fabs(out[2 * f] - out[2 * f - 2]));
  EXPECT_LT(largestStep, 0.001f);
  ASSERT_TRUE(audio::SetVolume(s.Get(), 30));
  EXPECT_EQ(audio::IsSliding(s.Get()), 0u);
  EXPECT_EQ(audio::GetVolume(s.Get()), 30);
  out = RenderSeconds(0.2);
  EXPECT_NEAR(out[out.size() - 2], 0.8f * 0.3f, 1e-4);
  audio::SlideVolume(s.Get(), 100, 200);
  RenderSeconds(0.25);
  EXPECT_EQ(audio::IsSliding(s.Get()), 0u);
  EXPECT_EQ(audio::GetVolume(s.Get()), 100);
}

// Requests made before a block is mixed (the deck sets 0 and then fades in while still paused)
// take effect in order: the mixing thread ends where the whole sequence leads.
TEST_F(AudioLayer, VolumeAndPanRequestsBeforeTheFirstBlockTakeEffectInOrder) {
  const QString file = Dc("dc.wav", 1.0, 0.5f);
  enum Op { Set, Slide, SetPan, SlidePan };
  struct Request {
    Op op;
    int value, ms;
  };
  const struct {
    const char* name;
    std::vector<Request> requests;
    int volumeBefore;        // GetVolume before anything is mixed
    float left0, right0;     // first frame
    float leftMid, rightMid; // after 0.25 s
  } cases[] = {
      {"set 0 then fade in", {{Set, 0, 0}, {Slide, 100, 500}}, 0, 0.0f, 0.0f, 0.25f, 0.25f},
      {"two sets then a slide", {{Set, 20, 0}, {Set, 60, 0}, {Slide, 100, 500}}, 60, 0.3f, 0.3f, 0.4f, 0.4f},
      {"a slide replaced by another keeps the set's start",
       {{Set, 0, 0}, {Slide, 100, 500}, {Slide, 40, 500}}, 0, 0.0f, 0.0f, 0.1f, 0.1f},
      {"a set after a slide cancels it", {{Slide, 0, 500}, {Set, 50, 0}}, 50, 0.25f, 0.25f, 0.25f, 0.25f},
      {"pan set hard left then slid to the centre", {{SetPan, -100, 0}, {SlidePan, 0, 500}}, 100, 0.5f, 0.0f, 0.5f, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio::StreamOwner s(audio::StreamCreateFile(file, 0));
    ASSERT_TRUE(s);
    for (const Request& r : c.requests) {
      switch (r.op) {
        case Set: ASSERT_TRUE(audio::SetVolume(s.Get(), r.value)); break;
        case Slide: ASSERT_TRUE(audio::SlideVolume(s.Get(), r.value, r.ms)); break;
        case SetPan: ASSERT_TRUE(audio::SetPan(s.Get(), r.value)); break;
        case SlidePan: ASSERT_TRUE(audio::SlidePan(s.Get(), r.value, r.ms)); break;
      }
    }
    EXPECT_EQ(audio::GetVolume(s.Get()), c.volumeBefore);
    audio::Play(s.Get());
    const std::vector<float> out = RenderSeconds(0.25);
    EXPECT_NEAR(out[0], c.left0, 0.002);
    EXPECT_NEAR(out[1], c.right0, 0.002);
    EXPECT_NEAR(out[out.size() - 2], c.leftMid, 0.002);
    EXPECT_NEAR(out[out.size() - 1], c.rightMid, 0.002);
    audio::Stop(s.Get());
  }
}

// Starts and volume commands placed on a sample of the device's timeline begin exactly there,
// inside a block or across blocks; one placed on a sample already mixed acts with the next block.
TEST_F(AudioLayer, ScheduledStartsAndSlidesBeginOnTheirSample) {
  const QString file = Dc("dc.wav", 1.0, 0.5f);
  const struct {
    int64_t start;      // offset of PlayAt from the next sample to be mixed (-1: a past sample)
    int64_t slideAt;    // offset of the volume set to 0 after the start
  } cases[] = {{0, 10}, {1000, 24}, {1024, 1}, {3001, 2048}, {-1, 777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    audio::StreamOwner s(audio::StreamCreateFile(file, 0));
    ASSERT_TRUE(s);
    RenderSeconds(0.011);  // the timeline does not start on a block boundary
    const int64_t now = audio::RenderedFrames();
    const int64_t start = c.start < 0 ? now - 5000 : now + c.start;
    const int64_t heardStart = std::max(start, now) - now;
    ASSERT_TRUE(audio::PlayAt(s.Get(), start));
    ASSERT_TRUE(audio::SlideVolumeAt(s.Get(), 0, 0, std::max(start, now) + c.slideAt));
    EXPECT_EQ(audio::IsSliding(s.Get()), audio::kSlideVolume);  // waiting counts as sliding
    EXPECT_EQ(audio::GetVolume(s.Get()), 100);
    EXPECT_EQ(audio::TimelineSampleOf(s.Get(), 0), std::max(start, now));
    const std::vector<float> out = RenderSeconds(0.2);
    const int64_t onset = audiotest::Onset(out, 0.01f);
    EXPECT_EQ(onset, heardStart);
    // Full volume up to the set's sample, silence from there.
    EXPECT_FLOAT_EQ(out[2 * static_cast<size_t>(heardStart + c.slideAt - 1)], 0.5f);
    EXPECT_EQ(out[2 * static_cast<size_t>(heardStart + c.slideAt)], 0.0f);
    EXPECT_EQ(audio::IsSliding(s.Get()), 0u);
    audio::Stop(s.Get());
  }
  // A scheduled slide ramps from its sample; SetVolume before it comes replaces it.
  audio::StreamOwner s(audio::StreamCreateFile(file, 0));
  audio::Play(s.Get());
  const int64_t at = audio::RenderedFrames() + 3333;
  ASSERT_TRUE(audio::SlideVolumeAt(s.Get(), 0, 100, at));
  std::vector<float> out = RenderSeconds(0.2);
  EXPECT_FLOAT_EQ(out[2 * 3333], 0.5f);
  EXPECT_NEAR(out[2 * (3333 + 2205)], 0.25f, 0.002f);  // half way through 100 ms
  EXPECT_NEAR(out[2 * (3333 + 4410)], 0.0f, 2e-4f);
  EXPECT_EQ(out[2 * (3333 + 4410 + 64)], 0.0f);
  audio::SetVolume(s.Get(), 100);
  ASSERT_TRUE(audio::SlideVolumeAt(s.Get(), 0, 0, audio::RenderedFrames() + 100));
  audio::SetVolume(s.Get(), 80);
  out = RenderSeconds(0.05);
  EXPECT_NEAR(out[out.size() - 2], 0.4f, 1e-5);
}

// The sample a position is mixed at, asked while the stream plays, is where it really comes:
// a stream started on the sample after another one's last continues it without a gap, at the
// device's rate, resampled, and through a tempo stream (within a millisecond there).
TEST_F(AudioLayer, TimelineSampleOfAStreamsEndChainsTheNextStreamGaplessly) {
  const struct {
    const char* name;
    int rate;
    int rateAttribute;  // 0: the stream's own
    float tempo;
    int tolerance;      // frames
  } cases[] = {{"same rate", kRate, 0, 0, 0},
               {"48 kHz resampled", 48000, 0, 0, 44},
               {"rate attribute", kRate, 40000, 0, 44},
               {"tempo +10 %", kRate, 0, 10, 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString first = Dc(QStringLiteral("a%1.wav").arg(c.rate), 0.7, 0.25f, 2, c.rate);
    const QString second = Dc("b.wav", 0.5, 0.5f);
    audio::Stream source = audio::StreamCreateFile(first, c.tempo != 0 ? audio::kStreamDecodeOnly : 0u);
    audio::StreamOwner sourceOwner(source);
    audio::StreamOwner tempo(c.tempo != 0 ? audio::TempoCreate(source, 0) : audio::Stream::None);
    const audio::Stream out = c.tempo != 0 ? tempo.Get() : source;
    if (c.tempo != 0) audio::SetTempoParameters(source, c.tempo, audio::kRateUnchanged, audio::kPitchUnchanged);
    if (c.rateAttribute) audio::SetRate(out, c.rateAttribute);
    audio::StreamOwner next(audio::StreamCreateFile(second, 0));
    const int64_t begin = audio::RenderedFrames();
    audio::Play(out);
    std::vector<float> air = RenderSeconds(0.3);
    const int64_t end = audio::TimelineSampleOf(source, audio::GetLength(source));
    ASSERT_GT(end, audio::RenderedFrames());
    ASSERT_TRUE(audio::PlayAt(next.Get(), end));
    const std::vector<float> rest = RenderSeconds(1.0);
    air.insert(air.end(), rest.begin(), rest.end());
    // The first stream alone (0.25), then the second alone (0.5): where one hands over to the
    // other, never silence or both at once beyond the tolerance.
    const int64_t handover = end - begin;
    int64_t quiet = 0, both = 0, firstAfter = 0, secondBefore = 0;
    for (int64_t f = 0; f < static_cast<int64_t>(air.size() / 2); ++f) {
      const float x = air[2 * static_cast<size_t>(f)];
      if (f > 100 && f < handover + 1000 && std::fabs(x) < 0.1f) ++quiet;
      if (x > 0.6f) ++both;
      if (f >= handover && x > 0.1f && x < 0.4f) ++firstAfter;
      if (f < handover && x > 0.4f) ++secondBefore;
    }
    EXPECT_LE(quiet, c.tolerance);
    EXPECT_LE(both, c.tolerance);
    EXPECT_LE(firstAfter, c.tolerance);
    EXPECT_EQ(secondBefore, 0);
    audio::Stop(out);
    audio::Stop(next.Get());
  }
}

TEST_F(AudioLayer, PanGlobalVolumeAndCurveScaleTheOutput) {
  audio::StreamOwner s(audio::StreamCreateFile(Dc("dc.wav", 2.0, 0.5f), 0));
  ASSERT_TRUE(s);
  audio::Play(s.Get());
  const struct {
    int pan, global, volume;
    bool logarithmic;
    float left, right;
  } cases[] = {
      {0, 100, 100, false, 0.5f, 0.5f},
      {-100, 100, 100, false, 0.5f, 0.0f},
      {50, 100, 100, false, 0.25f, 0.5f},
      {0, 50, 100, false, 0.25f, 0.25f},
      {0, 100, 50, false, 0.25f, 0.25f},
      {0, 100, 50, true, 0.5f * 0.0316f, 0.5f * 0.0316f},  // 50 on the logarithmic curve: -30 dB
  };
  for (const auto& c : cases) {
    audio::SetPan(s.Get(), c.pan);
    audio::SetGlobalStreamVolume(c.global);
    audio::SetVolume(s.Get(), c.volume);
    audio::SetVolumeCurve(c.logarithmic);
    const std::vector<float> out = RenderSeconds(0.05);
    EXPECT_NEAR(out[out.size() - 2], c.left, 0.002) << c.pan << " " << c.global << " " << c.volume;
    EXPECT_NEAR(out[out.size() - 1], c.right, 0.002) << c.pan << " " << c.global << " " << c.volume;
  }
  EXPECT_EQ(audio::GetPan(s.Get()), 0);
}

int ConstantHalf(audio::Stream, float* samples, int frames, void*) {
  std::fill(samples, samples + 2 * frames, 0.5f);
  return frames;
}

// Speaker bits route a stream to a channel pair of a multichannel device (ALSA's channel order),
// or to the front where the device has no such pair.
TEST(SpeakerRouting, SpeakerBitsPickTheChannelPairOfTheDevice) {
  const struct {
    int deviceChannels;
    uint32_t speakers;
    int pair;  // the pair that sounds
  } cases[] = {
      {2, 0x0000000, 0}, {2, 0x1000000, 0}, {2, 0x2000000, 0},  // stereo: everything in front
      {6, 0x1000000, 0}, {6, 0x2000000, 1}, {6, 0x3000000, 2}, {6, 0x4000000, 0},
      {8, 0x2000000, 3}, {8, 0x3000000, 2}, {8, 0x4000000, 1},  // 7.1: side, centre/LFE, rear
  };
  for (const auto& c : cases) {
    audio::Device device(99, audio::Device::Backend::Offline, kRate, c.deviceChannels);
    audio::UserStream stream(kRate, 2, audio::kStreamFloat | c.speakers, &ConstantHalf, nullptr);
    ASSERT_TRUE(device.Attach(&stream));
    stream.transport.store(audio::Transport::Playing);
    std::vector<float> out(static_cast<size_t>(256) * c.deviceChannels);
    device.Mix(out.data(), 256);
    for (int channel = 0; channel < c.deviceChannels; ++channel)
      EXPECT_FLOAT_EQ(out[out.size() - c.deviceChannels + channel], channel / 2 == c.pair ? 0.5f : 0.0f)
          << c.deviceChannels << " channels, speakers " << std::hex << c.speakers << ", channel " << channel;
    device.Detach(&stream);
  }
}

struct CallLog {
  std::atomic<int> calls{0};
  int order[64] = {};
  int rate = 0, channels = 0, frames = 0;
};
CallLog g_log;

template <int Id>
void RecordingDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int rate, void*) {
  const int n = g_log.calls++;
  if (n < 64) g_log.order[n] = Id;
  g_log.rate = rate;
  g_log.channels = channels;
  g_log.frames = std::max(g_log.frames, frames);
  if (Id == 3)
    for (int i = 0; i < frames * channels; ++i) samples[i] *= 2.0f;
}

TEST_F(AudioLayer, DspsRunByPriorityAtTheStreamsRateUntilRemoved) {
  // A mono 22 050 Hz file: the DSPs see its own rate and channel count, before resampling.
  audio::StreamOwner s(audio::StreamCreateFile(Dc("mono.wav", 1.0, 0.25f, 1, 22050), 0));
  ASSERT_TRUE(s);
  g_log.calls = 0;
  const audio::Dsp low = audio::SetDsp(s.Get(), &RecordingDsp<1>, nullptr, 10);
  const audio::Dsp first50 = audio::SetDsp(s.Get(), &RecordingDsp<2>, nullptr, 50);
  const audio::Dsp high = audio::SetDsp(s.Get(), &RecordingDsp<3>, nullptr, 100);
  const audio::Dsp second50 = audio::SetDsp(s.Get(), &RecordingDsp<4>, nullptr, 50);
  ASSERT_NE(low, audio::Dsp::None);
  audio::Play(s.Get());
  const std::vector<float> out = RenderSeconds(0.01);
  ASSERT_GE(g_log.calls.load(), 4);
  EXPECT_EQ((std::vector<int>(g_log.order, g_log.order + 4)), (std::vector<int>{3, 2, 4, 1}));
  EXPECT_EQ(g_log.rate, 22050);
  EXPECT_EQ(g_log.channels, 1);
  EXPECT_LE(g_log.frames, audio::kMaxBlockFrames);
  EXPECT_NEAR(out[200], 0.5f, 1e-4);  // doubled by the DSP; the mono source is on both channels
  EXPECT_NEAR(out[201], 0.5f, 1e-4);
  EXPECT_TRUE(audio::RemoveDsp(s.Get(), high));
  EXPECT_FALSE(audio::RemoveDsp(s.Get(), high));
  EXPECT_TRUE(audio::RemoveDsp(s.Get(), first50));
  EXPECT_TRUE(audio::RemoveDsp(s.Get(), second50));
  g_log.calls = 0;
  const std::vector<float> after = RenderSeconds(0.1);
  EXPECT_NEAR(after[after.size() - 2], 0.25f, 1e-3);
  for (int i = 0; i < std::min(64, g_log.calls.load()); ++i) EXPECT_EQ(g_log.order[i], 1);
}

TEST_F(AudioLayer, ResamplingKeepsPitchAndDurationAndTheRateAttributeChangesBoth) {
  // A 48 kHz file on the 44.1 kHz device: same tone, same duration.
  audio::StreamOwner s(audio::StreamCreateFile(Wav("48k.wav", {{1.0, 1000, 0.5}}, 2, 48000), 0));
  ASSERT_TRUE(s);
  audio::Play(s.Get());
  std::vector<float> out = RenderSeconds(1.1);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(out, 1000, 40000), 1000, 2);
  EXPECT_NEAR(audiotest::ToneAmplitude(out, 1000, 2000, 40000), 0.5, 0.005);
  const size_t last = audiotest::Onset(std::vector<float>(out.rbegin(), out.rend()), 0.01f);
  EXPECT_NEAR(static_cast<double>(out.size() / 2 - last), kRate * 1.0, 40);
  // Twice its rate: an octave up and half as long; the position counts source frames.
  audio::SetPosition(s.Get(), 0);
  ASSERT_TRUE(audio::SetRate(s.Get(), 96000));
  EXPECT_EQ(audio::GetRate(s.Get()), 96000);
  audio::Play(s.Get());
  out = RenderSeconds(0.25);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(out, 1000, 10000), 2000, 10);
  EXPECT_NEAR(audio::BytesToSeconds(s.Get(), audio::GetPosition(s.Get())), 0.5, 0.01);
  EXPECT_FALSE(audio::SetRate(s.Get(), 1000));
}

struct Ramp {
  int produced = 0;
  int limit = 0;
};

int RampProc(audio::Stream, float* samples, int frames, void* user) {
  auto* ramp = static_cast<Ramp*>(user);
  const int n = std::min(frames, ramp->limit - ramp->produced);
  for (int i = 0; i < n; ++i) samples[i] = static_cast<float>(ramp->produced + i) / 100000.0f;
  ramp->produced += n;
  return n;
}

TEST_F(AudioLayer, UserStreamsPlayWhatTheirCallbackGivesAndEndWhenItGivesLess) {
  Ramp ramp{0, 30000};
  audio::StreamOwner s(audio::StreamCreateUser(kRate, 1, 0, &RampProc, &ramp));
  ASSERT_TRUE(s);
  EXPECT_EQ(audio::GetLength(s.Get()), -1);
  audio::Play(s.Get());
  const std::vector<float> out = RenderSeconds(1.0);
  for (int f = 0; f < 30000; f += 997) ASSERT_FLOAT_EQ(out[2 * static_cast<size_t>(f)], f / 100000.0f);
  EXPECT_EQ(out[2 * 30001], 0.0f);
  EXPECT_EQ(audio::IsActive(s.Get()), audio::Activity::Stopped);
  EXPECT_EQ(audio::GetPosition(s.Get()), 30000 * 4);
}

TEST_F(AudioLayer, TempoStreamsChangeDurationNotPitchAndReportTheSourcePosition) {
  const QString path = Wav("tempo.wav", {{3.0, 440, 0.5}});
  audio::Stream source = audio::StreamCreateFile(path, audio::kStreamDecodeOnly);
  ASSERT_NE(source, audio::Stream::None);
  audio::StreamOwner tempo(audio::TempoCreate(source, 0));
  ASSERT_TRUE(tempo);
  audio::StreamOwner sourceOwner(source);
  EXPECT_FALSE(audio::Play(source));  // decode-only
  ASSERT_TRUE(audio::SetTempoParameters(source, 10, audio::kRateUnchanged, audio::kPitchUnchanged));
  audio::Play(tempo.Get());
  std::vector<float> out;
  int blocks = 0;
  while (audio::IsActive(tempo.Get()) == audio::Activity::Playing && blocks < 100) {
    std::vector<float> block = RenderSeconds(0.05);
    out.insert(out.end(), block.begin(), block.end());
    ++blocks;
  }
  const double played = static_cast<double>(out.size() / 2 - audiotest::Onset(std::vector<float>(out.rbegin(), out.rend()), 0.05f)) / kRate;
  EXPECT_NEAR(played, 3.0 / 1.1, 0.06);
  EXPECT_NEAR(audiotest::ZeroCrossingHz(out, kRate / 2, kRate * 2), 440, 3);
  EXPECT_NEAR(audio::BytesToSeconds(source, audio::GetPosition(source)), 3.0, 0.1);
  // A plain stream is not a tempo stream.
  audio::StreamOwner plain(audio::StreamCreateFile(path, 0));
  EXPECT_FALSE(audio::SetTempoParameters(plain.Get(), 10, audio::kRateUnchanged, audio::kPitchUnchanged));
  EXPECT_EQ(audio::TempoCreate(plain.Get(), 0), audio::Stream::None);
  EXPECT_EQ(audio::LastError(), audio::Error::NotDecodeOnly);
}

TEST_F(AudioLayer, PositionIsWhatIsHeardAndASeekShowsAtOnce) {
  audio::StreamOwner s(audio::StreamCreateFile(Wav("pos.wav", {{2.0, 300, 0.5}}), 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(audio::GetPosition(s.Get()), 0);
  audio::Play(s.Get());
  RenderSeconds(0.3);
  EXPECT_EQ(audio::GetPosition(s.Get()), static_cast<int64_t>(0.3 * kRate) * 8);
  ASSERT_TRUE(audio::SetPosition(s.Get(), audio::SecondsToBytes(s.Get(), 1.5)));
  EXPECT_NEAR(audio::BytesToSeconds(s.Get(), audio::GetPosition(s.Get())), 1.5, 1e-6);
  RenderSeconds(0.2);
  EXPECT_NEAR(audio::BytesToSeconds(s.Get(), audio::GetPosition(s.Get())), 1.7, 1e-4);
  EXPECT_FALSE(audio::SetPosition(s.Get(), audio::GetLength(s.Get()) + 8));
  EXPECT_EQ(audio::LastError(), audio::Error::Position);
  audio::Pause(s.Get());
  RenderSeconds(0.2);
  EXPECT_NEAR(audio::BytesToSeconds(s.Get(), audio::GetPosition(s.Get())), 1.7, 1e-4);
  EXPECT_EQ(audio::IsActive(s.Get()), audio::Activity::Paused);
}

TEST_F(AudioLayer, LevelsAndSpectrumOfThePlayingOutput) {
  audio::StreamOwner s(audio::StreamCreateFile(Wav("k.wav", {{1.0, 1033.59375, 0.5}}), 0));
  ASSERT_TRUE(s);
  float spectrum[256];
  EXPECT_EQ(audio::GetLevel(s.Get()), 0xFFFFFFFFu);
  EXPECT_FALSE(audio::GetFft512(s.Get(), spectrum));
  audio::Play(s.Get());
  audio::SetPan(s.Get(), 100);
  RenderSeconds(0.1);
  const uint32_t level = audio::GetLevel(s.Get());
  EXPECT_EQ(level & 0xFFFF, 0u);
  EXPECT_NEAR(static_cast<double>(level >> 16), 16384, 40);
  ASSERT_TRUE(audio::GetFft512(s.Get(), spectrum));
  // 1033.59375 Hz is bin 12 of a 512-point FFT at 44.1 kHz; the mono mix of (0, 0.5) is 0.25.
  EXPECT_NEAR(spectrum[12], 0.25, 0.02);
  EXPECT_LT(spectrum[40], 0.01);
}

TEST_F(AudioLayer, WhatIsRenderedCanBeWrittenToAWavFile) {
  audio::StreamOwner s(audio::StreamCreateFile(Wav("w.wav", {{1.0, 500, 0.5}}), 0));
  audio::Play(s.Get());
  const QString out = dir.filePath("air.wav");
  ASSERT_TRUE(audio::StartWavCapture(out, false));
  RenderSeconds(0.5);
  ASSERT_TRUE(audio::StopWavCapture());
  EXPECT_EQ(QFileInfo(out).size(), 80 + kRate / 2 * 4);  // the header keeps room for RF64 sizes
  EXPECT_EQ(FileLengthMs(out), 500u);
  EXPECT_FALSE(audio::StartWavCapture(dir.filePath("no/such/folder/air.wav")));
}

// Data beyond what the 32-bit sizes of RIFF can state (over 4 GiB, about 3 h 23 min of float
// stereo; here a limit of 1 s) makes the file RF64 with its 64-bit sizes, read whole; below it
// stays a plain WAV with "fmt " at offset 12. Float files carry the 18-byte "fmt " and the
// "fact" chunk a non-PCM format needs (sox warns about a file without them), 16-bit files the
// plain PCM header; FFmpeg, sox and the length reader read each of them.
TEST_F(AudioLayer, LongWavCapturesBecomeRf64) {
  const std::vector<float> second(static_cast<size_t>(kRate) * 2, 0.25f);
  const auto little32 = [](const QByteArray& b, int at) {
    return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8 | uint32_t(uchar(b[at + 2])) << 16 |
           uint32_t(uchar(b[at + 3])) << 24;
  };
  for (const bool asFloat : {true, false}) {
    const int header = asFloat ? 94 : 80;
    const int frameBytes = asFloat ? 8 : 4;
    for (const bool longer : {false, true}) {
      const QString out = dir.filePath(QString("%1-%2.wav").arg(longer ? "long" : "short").arg(asFloat ? "float" : "pcm"));
      SCOPED_TRACE(out.toStdString());
      audio::WavWriter writer;
      ASSERT_TRUE(writer.Open(out, kRate, 2, asFloat, header - 8 + kRate * frameBytes));
      for (int i = 0; i < (longer ? 3 : 1); ++i) ASSERT_TRUE(writer.Write(second.data(), kRate));
      ASSERT_TRUE(writer.Close());
      QFile file(out);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray head = file.read(header);
      EXPECT_EQ(head.left(4), longer ? "RF64" : "RIFF");
      const int format = longer ? 12 + 36 : 12;
      EXPECT_EQ(head.mid(12, 4), longer ? "ds64" : "fmt ");
      EXPECT_EQ(head.mid(format, 4), "fmt ");
      EXPECT_EQ(little32(head, format + 4), asFloat ? 18u : 16u);
      if (asFloat) {
        EXPECT_EQ(head.mid(format + 8 + 16, 2), QByteArray(2, '\0'));  // cbSize 0
        EXPECT_EQ(head.mid(format + 26, 8), QByteArray("fact") + QByteArray::fromHex("04000000"));
        EXPECT_EQ(little32(head, format + 34), longer ? 0xFFFFFFFFu : uint32_t(kRate));
      }
      EXPECT_EQ(head.mid(header - 8, 4), "data");
      EXPECT_EQ(FileLengthMs(out), longer ? 3000u : 1000u);
      audio::StreamOwner s(audio::StreamCreateFile(out, audio::kStreamDecodeOnly));
      ASSERT_TRUE(s);
      EXPECT_EQ(audio::GetLength(s.Get()), static_cast<int64_t>(longer ? 3 : 1) * kRate * 2 * 4);
      QString said;
      EXPECT_TRUE(testsupport::RunTool("sox", {out, "-n", "stat"}, &said)) << said.toStdString();
      EXPECT_FALSE(said.contains("WARN")) << said.toStdString();
      EXPECT_TRUE(said.contains(longer ? "3.000000" : "1.000000")) << said.toStdString();
    }
  }
}

TEST(AudioDevices, AMissingDeviceFallsBackToNoSoundSaidOnce) {
  static int warnings;
  warnings = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.contains("No sound")) ++warnings;
  });
  ASSERT_TRUE(audio::DeviceInit(77));
  EXPECT_EQ(audio::EffectiveDevice(77), audio::kNoSoundDevice);
  EXPECT_EQ(audio::GetDevice(), 77);
  ASSERT_TRUE(audio::DeviceFree());
  ASSERT_TRUE(audio::DeviceInit(77));
  EXPECT_EQ(warnings, 1);
  qInstallMessageHandler(previous);
  EXPECT_EQ(audio::GetDeviceInfo(audio::kNoSoundDevice).name, "No sound");
  EXPECT_GE(audio::DeviceCount(), 1);
  audio::FreeAll();
  EXPECT_FALSE(audio::SetDevice(77));
  EXPECT_EQ(audio::LastError(), audio::Error::Init);
}

TEST(AudioDecoders, TheSupportedFormatsHaveDecoders) {
  const QStringList names = audio::AvailableDecoders();
  for (const char* name : {"mp3float", "vorbis", "wmav2", "flac", "pcm_s16le", "aac"}) EXPECT_TRUE(names.contains(name)) << name;
  for (const char* ext : {".wav", ".MP3", ".ogg", ".wma", ".flac", ".wv", ".tta"}) EXPECT_TRUE(audio::CanDecodeExtension(ext)) << ext;
  EXPECT_FALSE(audio::CanDecodeExtension(".cda"));
}

TEST(Mp3Frames, HeaderWalkSurvivesTagsGarbageAndCutFrames) {
  // Five MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz (417 bytes, no padding), an ID3v2 tag
  // in front, garbage between frames 3 and 4 (which makes the count doubtful: the decoder may
  // lose a frame there), a cut sixth frame (the decoder decodes it whole) and an ID3v1 tag.
  QByteArray frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x00';
  QByteArray file("ID3\x03\x00\x00\x00\x00\x00\x0A", 10);
  file += QByteArray(10, 'x') + frame + frame + frame + QByteArray(37, '\x13') + frame + frame + frame.left(100) +
          "TAG" + QByteArray(125, ' ');
  std::vector<int64_t> offsets;
  const audio::Mp3Frames frames =
      audio::ScanMp3Frames(reinterpret_cast<const uchar*>(file.constData()), file.size(), &offsets);
  ASSERT_TRUE(frames.valid);
  EXPECT_EQ(frames.frames, 6);
  EXPECT_TRUE(frames.resynced);
  EXPECT_TRUE(frames.Doubtful());
  EXPECT_EQ(frames.sampleRate, 44100);
  EXPECT_EQ(frames.DecodedFrames(), 6 * 1152);
  EXPECT_EQ(offsets, (std::vector<int64_t>{20, 437, 854, 1308, 1725, 2142}));
  EXPECT_FALSE(audio::ScanMp3Frames(reinterpret_cast<const uchar*>("\xFF\xFB"), 2).valid);

  // A lone 24-byte frame (MPEG-2 layer III, 8 kbit/s, 24 kHz, mono) whose Xing header announces
  // frame and byte counts that would lie past the frame and the data: they are not read.
  std::vector<uchar> tiny(24, 0);
  const uchar header[] = {0xFF, 0xF3, 0x14, 0xC0};
  std::copy(std::begin(header), std::end(header), tiny.begin());
  const uchar xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 3};
  std::copy(std::begin(xing), std::end(xing), tiny.begin() + 13);
  const audio::Mp3Frames lone = audio::ScanMp3Frames(tiny.data(), static_cast<int64_t>(tiny.size()));
  ASSERT_TRUE(lone.valid);
  EXPECT_EQ(lone.sampleRate, 24000);
  EXPECT_EQ(lone.headerFrames, 0u);
  EXPECT_EQ(lone.frames, 0);  // the only frame is the tag frame
}

}  // namespace
