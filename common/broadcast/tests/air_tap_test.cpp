// The air tap (what the device mixes, exactly, for consumers that may fall behind) and the
// air-check recorder (hourly files that are playable however the program ends).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/audio/air_encoder.h"
#include "common/audio/air_tap.h"
#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/broadcast/air_recorder.h"
#include "common/broadcast/tests/broadcast_test_support.h"
#include "common/testsupport/testsupport.h"

using broadcasttest::DecodedFrames;
using broadcasttest::WaitFor;

namespace {

TEST(AirTap, CarriesExactlyWhatTheDeviceMixesAfterGlobalVolumeAndClipping) {
  QTemporaryDir dir;
  ASSERT_TRUE(audio::DeviceInit(audio::kOfflineDevice, 44100));
  // 1.5 at half volume is 0.75; at full volume it is clipped to 1: both are what the tap must see.
  const QString path = dir.filePath("loud.wav");
  ASSERT_TRUE(testsupport::WriteWav(path, std::vector<float>(44100 * 2, 1.5f), 44100, 2, true));
  const audio::Stream stream = audio::StreamCreateFile(path, audio::kStreamFloat);
  ASSERT_NE(stream, audio::Stream::None);
  audio::SetAirTapDevice(audio::kOfflineDevice);
  audio::AirTap::Reader reader(audio::MainAirTap());
  ASSERT_TRUE(audio::Play(stream));
  std::vector<float> rendered(3000 * 2), tapped(3000 * 2);
  for (int volume : {50, 100}) {
    audio::SetGlobalStreamVolume(volume);
    ASSERT_EQ(audio::Render(3000, rendered.data()), 3000);
    ASSERT_EQ(reader.Read(tapped.data(), 3000), 3000u);
    EXPECT_EQ(tapped, rendered) << "volume " << volume;
    EXPECT_FLOAT_EQ(tapped[2000], volume == 50 ? 0.75f : 1.0f);
  }
  // Taken off the device, the tap hears nothing more.
  audio::SetAirTapDevice(-1);
  audio::Render(1000, rendered.data());
  EXPECT_EQ(reader.Lag(), 0u);
  EXPECT_EQ(reader.Lost(), 0u);
  audio::SetGlobalStreamVolume(100);
  audio::FreeAll();
}

TEST(AirTap, ASlowReaderLosesTheOldestAudioAndCountsIt) {
  audio::AirTap tap(1000);
  audio::AirTap::Reader reader(tap);
  std::vector<float> block(2500 * 2);
  for (size_t i = 0; i < 2500; ++i) block[2 * i] = block[2 * i + 1] = static_cast<float>(i);
  tap.Write(block.data(), 2500, 2);
  std::vector<float> out(2500 * 2);
  const size_t got = reader.Read(out.data(), 2500);
  ASSERT_EQ(got, 1000u);
  EXPECT_EQ(reader.Lost(), 1500u);
  EXPECT_EQ(out[0], 1500.0f);      // the newest 1000 frames are kept
  EXPECT_EQ(out[2 * 999], 2499.0f);
  // A mono or multichannel device gives its first pair.
  std::vector<float> six = {1, 2, 3, 4, 5, 6};
  tap.Write(six.data(), 1, 6);
  tap.Write(six.data(), 1, 1);
  ASSERT_EQ(reader.Read(out.data(), 10), 2u);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1, 2, 1, 1}));
}

// A writer that runs far ahead of a reader on a small ring: every frame the reader gets is one
// the writer wrote whole, in order, and the frames it lost are exactly the ones it skipped.
TEST(AirTap, AReaderRacingTheWriterNeverGetsATornOrMisplacedFrame) {
  audio::AirTap tap(256);
  audio::AirTap::Reader reader(tap);
  constexpr int kFrames = 1 << 20;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<float> block(64 * 2);
    for (int n = 0; n < kFrames; n += 64) {
      for (int i = 0; i < 64; ++i) block[2 * i] = block[2 * i + 1] = static_cast<float>(n + i);
      tap.Write(block.data(), 64, 2);
    }
    done.store(true);
  });
  std::vector<float> out(100 * 2);
  uint64_t received = 0;
  double last = -1;
  bool ok = true;
  while (!done.load() || reader.Lag() > 0) {
    const size_t got = reader.Read(out.data(), 100);
    for (size_t i = 0; i < got && ok; ++i) {
      ok = out[2 * i] == out[2 * i + 1] && out[2 * i] > last;
      last = out[2 * i];
    }
    received += got;
  }
  writer.join();
  EXPECT_TRUE(ok) << "torn or out-of-order frame at " << last;
  EXPECT_EQ(received + reader.Lost(), static_cast<uint64_t>(kFrames));
  EXPECT_EQ(last, kFrames - 1.0);
}

// ---- The recorder ------------------------------------------------------------------------------

struct RecordCase {
  audio::AirFormat format;
  const char* extension;
};

class Recorder : public ::testing::TestWithParam<RecordCase> {};

// 4 s of air from 10:59:58: two files, cut at the hour, each as long as its part of the air; a
// copy of the file taken while it is being written (what a killed program leaves) plays up to
// its last second.
TEST_P(Recorder, CutsTheAirAtTheHourAndEveryFileIsPlayableWhileWritten) {
  QTemporaryDir dir;
  audio::AirTap tap;
  tap.SetRate(44100);
  const QDateTime start(QDate(2026, 3, 9), QTime(10, 59, 58));
  broadcast::RecorderSettings settings;
  settings.folder = dir.path();
  settings.format = GetParam().format;
  broadcast::AirRecorder recorder(tap, settings, [&](uint64_t frame) {
    return start.addMSecs(static_cast<qint64>(frame * 1000 / 44100));
  });
  recorder.Start();
  const std::vector<float> tone = testsupport::MakeTone({{4.0, 440.0, 0.5}}, 44100, 2);
  // The first 3 s, then a look at the file being written.
  tap.Write(tone.data(), 3 * 44100, 2);
  ASSERT_TRUE(WaitFor([&] { return recorder.Position() == tap.Written(); }));
  const QString second = dir.filePath(QStringLiteral("2026-03-09/11-00.%1").arg(GetParam().extension));
  ASSERT_TRUE(WaitFor([&] { return recorder.CurrentFile() == second; }));
  const QString copy = dir.filePath(QStringLiteral("killed.%1").arg(GetParam().extension));
  ASSERT_TRUE(QFile::copy(second, copy));
  int rate = 0;
  const double partial = static_cast<double>(DecodedFrames(copy, &rate)) / rate;
  EXPECT_GE(partial, 0.45) << "a copy of the file being written plays";
  EXPECT_LE(partial, 1.1);
  tap.Write(tone.data() + 3 * 44100 * 2, 44100, 2);
  recorder.Drain(10000);
  EXPECT_TRUE(recorder.LastError().isEmpty()) << recorder.LastError().toStdString();
  const QString first = dir.filePath(QStringLiteral("2026-03-09/10-00.%1").arg(GetParam().extension));
  // Within one encoder frame (Opus 20 ms; MP3 two frames: LAME's delay and padding are not
  // trimmed in a stream without a header).
  for (const QString& file : {first, second}) {
    const double seconds = static_cast<double>(DecodedFrames(file, &rate)) / rate;
    EXPECT_NEAR(seconds, 2.0, 0.053) << file.toStdString();
  }
  EXPECT_EQ(recorder.FilesStarted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, Recorder,
                         ::testing::Values(RecordCase{audio::AirFormat::Opus, "opus"}, RecordCase{audio::AirFormat::Mp3, "mp3"},
                                           RecordCase{audio::AirFormat::Flac, "flac"}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST(RecorderDays, RemovesOnlyTheRecordingsOfDaysPastTheKeptNumber) {
  QTemporaryDir dir;
  const QDate today(2026, 3, 9);
  auto make = [&](const QString& file) {
    QDir().mkpath(QFileInfo(dir.filePath(file)).absolutePath());
    QFile f(dir.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  make(QStringLiteral("2026-02-06/10-00.opus"));  // 31 days before: removed with its folder
  make(QStringLiteral("2026-02-07/10-00.opus"));  // 30 days before: kept
  make(QStringLiteral("2026-01-01/23-00.mp3"));   // removed, but the operator's note stays
  make(QStringLiteral("2026-01-01/note.txt"));
  make(QStringLiteral("archive/00-00.opus"));     // not a day folder
  broadcast::AirRecorder::RemoveOldDays(dir.path(), today, 31);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("2026-02-06")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("2026-02-07/10-00.opus")));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("2026-01-01/23-00.mp3")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("2026-01-01/note.txt")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("archive/00-00.opus")));
}

}  // namespace
