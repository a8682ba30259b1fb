// Figures of the air tap and its consumers, measured side by side in one run (never asserted):
//  1. the tap's cost on the mixing thread: AirTap::Write of one mix block (1024 stereo frames),
//     and the offline device's Render of two playing streams per block with and without the tap;
//  2. the CPU share of one core while two decks play in real time on "No sound", alone and with
//     one 128 kbit/s MP3 stream (to a local icecast2 when installed, else to a closed port: the
//     encoder runs all the same) plus one Opus air-check recording.
// Usage: bench_broadcast [tap|realtime]...
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "common/audio/air_tap.h"
#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/broadcast/air_recorder.h"
#include "common/broadcast/icecast_stream.h"
#include "common/broadcast/tests/icecast_server.h"
#include "common/engine/audio_engine.h"
#include "common/testsupport/testsupport.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

QString Tone(const QString& dir, const QString& name, double hz) {
  const QString wav = dir + "/" + name + ".wav";
  const QString mp3 = dir + "/" + name + ".mp3";
  testsupport::WriteWav(wav, testsupport::MakeTone({{30, hz, 0.4}, {30, hz * 1.5, 0.3}}, kRate, 2), kRate, 2);
  testsupport::RunTool("lame", {"--quiet", "-b", "128", wav, mp3});
  return mp3;
}

void TapBench(const QString& dir) {
  std::printf("== The tap on the mixing thread ==\n");
  audio::AirTap tap;
  std::vector<float> block(1024 * 2, 0.25f);
  constexpr int kBlocks = 200000;
  auto start = Clock::now();
  for (int i = 0; i < kBlocks; ++i) {
    block[0] = static_cast<float>(i);
    tap.Write(block.data(), 1024, 2);
  }
  const double write = Seconds(Clock::now() - start) / kBlocks * 1e6;
  std::printf("  AirTap::Write of 1024 frames: %.3f us per block (target <= 1 us)\n", write);

  const QString a = Tone(dir, "tap-a", 220), b = Tone(dir, "tap-b", 330);
  audio::DeviceInit(audio::kOfflineDevice, kRate);
  const audio::Stream sa = audio::StreamCreateFile(a, audio::kStreamFloat);
  const audio::Stream sb = audio::StreamCreateFile(b, audio::kStreamFloat);
  audio::Play(sa);
  audio::Play(sb);
  std::vector<float> out(1024 * 2);
  double perBlock[2] = {0, 0};
  // Alternating rounds of 500 blocks each way, so that decoding costs fall on both alike.
  for (int round = 0; round < 40; ++round) {
    const bool tapped = round % 2 == 1;
    audio::SetAirTapDevice(tapped ? audio::kOfflineDevice : -1);
    start = Clock::now();
    for (int i = 0; i < 500; ++i) audio::Render(1024, out.data());
    perBlock[tapped] += Seconds(Clock::now() - start) / 500 * 1e6 / 20;
  }
  audio::SetAirTapDevice(-1);
  std::printf("  Render of two streams per 1024-frame block: %.2f us without the tap, %.2f us with it "
              "(difference %.2f us)\n",
              perBlock[0], perBlock[1], perBlock[1] - perBlock[0]);
  audio::FreeAll();
}

double RealtimeShare(const QString& a, const QString& b, double seconds) {
  TAudioEngine deckA(nullptr), deckB(nullptr);
  deckA.device = deckB.device = audio::kNoSoundDevice;
  deckA.Play(a, false);
  deckB.Play(b, false);
  deckB.SetVolume(50);
  const double cpuStart = CpuSeconds();
  const auto start = Clock::now();
  while (Seconds(Clock::now() - start) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    deckA.WatcherTick();
    deckB.WatcherTick();
  }
  const double share = 100 * (CpuSeconds() - cpuStart) / Seconds(Clock::now() - start);
  deckA.Release();
  deckB.Release();
  return share;
}

void RealtimeBench(const QString& dir) {
  std::printf("== Real time: two decks on \"No sound\", alone and with a stream and a recording ==\n");
  const QString a = Tone(dir, "rt-a", 220), b = Tone(dir, "rt-b", 330);
  audio::DeviceInit(audio::kNoSoundDevice, kRate);
  audio::SetAirTapDevice(audio::kNoSoundDevice);
  const double seconds = 10;
  const double alone = RealtimeShare(a, b, seconds);

  // A local server when there is one, so that the sending is counted too (the tests' server).
  broadcasttest::IcecastServer server;
  server.password = "bench";
  const bool serverUp = !broadcasttest::IcecastServer::Program().isEmpty() && server.Start();
  const quint16 port = serverUp ? server.port : broadcasttest::FreePort();
  broadcast::IcecastSettings settings;
  settings.host = "127.0.0.1";
  settings.port = port;
  settings.mount = "/bench.mp3";
  settings.password = "bench";
  settings.encoding.format = audio::AirFormat::Mp3;
  settings.encoding.bitrateKbps = 128;
  broadcast::IcecastStream stream(audio::MainAirTap(), settings);
  broadcast::RecorderSettings record;
  record.folder = dir + "/Record";
  record.format = audio::AirFormat::Opus;
  broadcast::AirRecorder recorder(audio::MainAirTap(), record, [](uint64_t) { return QDateTime::currentDateTime(); });
  stream.Start();
  recorder.Start();
  const double with = RealtimeShare(a, b, seconds);
  std::printf("  CPU of one core: decks alone %.2f %%, with the MP3 stream and the Opus recording %.2f %% "
              "(%.2f %% above the decks; target <= 3 %%)\n",
              alone, with, with - alone);
  std::printf("  stream: %s, %llu bytes sent, %llu dropped; tap frames lost: stream %llu, recording %llu\n",
              qPrintable(stream.StatusText()), static_cast<unsigned long long>(stream.SentBytes()),
              static_cast<unsigned long long>(stream.DroppedBytes()), static_cast<unsigned long long>(stream.Lost()),
              static_cast<unsigned long long>(recorder.Lost()));
  if (!serverUp) std::printf("  (no icecast2 here: the stream encoded without a server)\n");
  stream.Stop();
  recorder.Stop();
  audio::SetAirTapDevice(-1);
  audio::FreeAll();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList parts = app.arguments().mid(1);
  if (parts.isEmpty()) parts = {"tap", "realtime"};
  QTemporaryDir dir;
  for (const QString& part : parts) {
    if (part == "tap") TapBench(dir.path());
    else if (part == "realtime") RealtimeBench(dir.path());
    else std::fprintf(stderr, "unknown part %s (tap, realtime)\n", qPrintable(part));
  }
  return 0;
}
