// Figures of the audio layer and the deck, measured side by side in one run (never asserted):
//  1. offline render of 60 minutes of two decks crossfading 128 kbit/s MP3 files with the
//     equalizer (all twelve bands set, at the station's centres) and AutoAmp on, per minute of
//     audio, and its ratio to decoding the same files alone (the decode-only stream: FFmpeg and
//     the sample conversion, nothing else); the best of three runs each;
//  2. the CPU share of one core while two decks play in real time on "No sound";
//  3. AnalyzeSilence of a 5-minute MP3 and Ogg with 2 s of silence at each end, and FileLengthMs of
//     5-minute MP3 CBR, MP3 VBR without Xing header, Ogg, chained Ogg and WMA files.
// Fixtures are generated into a temporary folder with lame, oggenc and ffmpeg (about half a
// minute of encoding). Usage: bench_audio [render|realtime|files]...
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/file_length.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/testsupport/testsupport.h"

using Clock = std::chrono::steady_clock;
using testsupport::ToneSegment;

namespace {

constexpr int kRate = 44100;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// A piece of "music": a few tones of changing pitch and level, so the encoders work as on music.
std::vector<ToneSegment> Music(double seconds, int seed) {
  std::vector<ToneSegment> segments;
  double t = 0;
  int i = seed;
  while (t < seconds) {
    const double length = std::min(seconds - t, 0.7 + (i % 5) * 0.3);
    segments.push_back({length, 110.0 * (1 + (i * 7) % 13), 0.2 + 0.1 * (i % 6)});
    t += length;
    ++i;
  }
  return segments;
}

QString Encode(const QString& dir, const QString& name, const std::vector<ToneSegment>& segments, const QString& kind) {
  const QString wav = dir + "/" + name + ".wav";
  testsupport::WriteWav(wav, testsupport::MakeTone(segments, kRate, 2), kRate, 2);
  const QString out = dir + "/" + name + "." + (kind.startsWith("mp3") ? "mp3" : kind);
  bool ok = false;
  if (kind == "mp3") ok = testsupport::RunTool("lame", {"--quiet", "-b", "128", wav, out});
  if (kind == "mp3-vbr-no-xing")
    ok = testsupport::FfmpegEncode(wav, out, {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"});
  if (kind == "ogg") ok = testsupport::RunTool("oggenc", {"--quiet", wav, "-o", out});
  if (kind == "wma") ok = testsupport::FfmpegEncode(wav, out, {"-c:a", "wmav2", "-b:a", "128k"});
  QFile::remove(wav);
  if (!ok) std::fprintf(stderr, "could not encode %s (%s)\n", qPrintable(out), qPrintable(kind));
  return ok ? out : QString();
}

// Five minutes of Ogg in three links (one at 48 kHz), one after another in one file, as a
// recorded stream is.
QString ChainedOgg(const QString& dir) {
  QByteArray chained;
  for (int link = 0; link < 3; ++link) {
    const int rate = link == 1 ? 48000 : kRate;
    const QString wav = dir + QString("/link%1.wav").arg(link);
    const QString ogg = dir + QString("/link%1.ogg").arg(link);
    testsupport::WriteWav(wav, testsupport::MakeTone(Music(100, 11 + link), rate, 2), rate, 2);
    const bool ok = testsupport::RunTool("oggenc", {"--quiet", wav, "-o", ogg});
    QFile::remove(wav);
    QFile part(ogg);
    if (!ok || !part.open(QIODevice::ReadOnly)) return {};
    chained += part.readAll();
  }
  const QString out = dir + "/five-chained.ogg";
  QFile file(out);
  return file.open(QIODevice::WriteOnly) && file.write(chained) == chained.size() ? out : QString();
}

// ---- 1. Offline render of two crossfading decks ----

class Crossfader : public AudioEngineOwner {
 public:
  Crossfader(const QStringList& files, bool effects) : files_(files), effects_(effects), a_(this), b_(this) {
    for (TAudioEngine* deck : {&a_, &b_}) {
      deck->device = audio::kOfflineDevice;
      deck->mixThresholdMs = 6000;
      deck->fadeThresholdMs = 5000;
      deck->fadeOutMs = 5000;
      deck->equalizerGains = {3, 2, -1, -2, 1, 1, 2, 3, -2, -1, 1, 2};  // every band set
    }
  }
  ~Crossfader() override {
    a_.Release();
    b_.Release();
  }
  void Start() { PlayOn(a_); }
  void Tick() {
    a_.WatcherTick();
    b_.WatcherTick();
  }
  int tracks = 0;
  double decodedSeconds = 0;  // of the files started

  void EngineCue(TAudioEngine* deck, int cue) override {
    if (cue == kCueMixPoint) PlayOn(deck == &a_ ? b_ : a_);
    else deck->FadeOut();
  }
  void EngineEnded(TAudioEngine* deck) override { PlayOn(deck == &a_ ? b_ : a_); }

 private:
  void PlayOn(TAudioEngine& deck) {
    const QString file = files_.at(tracks++ % files_.size());
    deck.Play(file, true);
    if (effects_) AttachEffect(deck, DeckEffect::AutoAmp);
    deck.Resume();
    decodedSeconds += deck.lengthMs / 1000.0;
  }
  QStringList files_;
  bool effects_;
  TAudioEngine a_, b_;
};

// Renders an hour of air; returns the seconds it took and the tracks started.
std::pair<double, int> RenderHour(const QStringList& files, bool effects) {
  // The band layout of the station's system.ini; without centres every band would be flat and the
  // equalizer would cost nothing.
  AudioSettings& settings = ModuleAudioSettings();
  settings.lastBand = 11;
  settings.freq = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 14000, 16000};
  if (effects) DeckSound::Install();
  audio::DeviceInit(audio::kOfflineDevice, kRate);
  const auto start = Clock::now();
  int tracks = 0;
  {
    Crossfader crossfader(files, effects);
    crossfader.Start();
    std::vector<float> block(2205 * 2);
    for (int64_t frames = 0; frames < int64_t{3600} * kRate; frames += 2205) {
      audio::Render(2205, block.data());
      crossfader.Tick();
    }
    tracks = crossfader.tracks;
  }
  const double seconds = Seconds(Clock::now() - start);
  audio::FreeAll();
  SetDeckProcessingFactory(nullptr);
  return {seconds, tracks};
}

void RenderBench(const QString& dir) {
  std::printf("== Offline render: two decks crossfading 128 kbit/s MP3, equalizer and AutoAmp on ==\n");
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const QString f = Encode(dir, QString("track%1").arg(i), Music(200 + 20 * i, i * 3), "mp3");
    if (f.isEmpty()) return;
    files << f;
  }
  const double airSeconds = 60 * 60;
  // Each figure is the best of three runs taken in turn, so that a busy moment of the machine does
  // not decide the ratio.
  double render = 1e9, plain = 1e9, decode = 1e9, decoded = 0;
  int tracks = 0, plainTracks = 0;
  for (int run = 0; run < 3; ++run) {
    const auto [withEffects, effectsTracks] = RenderHour(files, true);
    const auto [without, withoutTracks] = RenderHour(files, false);
    render = std::min(render, withEffects);
    plain = std::min(plain, without);
    tracks = effectsTracks;
    plainTracks = withoutTracks;

    // The same files, as often as they were started, decoded alone.
    const auto decodeStart = Clock::now();
    std::vector<float> buffer(8192);
    decoded = 0;
    for (int t = 0; t < tracks; ++t) {
      audio::StreamOwner s(audio::StreamCreateFile(files.at(t % files.size()), audio::kStreamDecodeOnly));
      int n;
      while ((n = audio::Read(s.Get(), buffer.data(), static_cast<int>(buffer.size()))) > 0) decoded += n / 2.0 / kRate;
    }
    decode = std::min(decode, Seconds(Clock::now() - decodeStart));
  }
  std::printf("  air rendered           %.0f min in %.2f s (%d tracks started)\n", airSeconds / 60, render, tracks);
  std::printf("  render per air minute  %.1f ms\n", render / (airSeconds / 60) * 1000);
  std::printf("  decode alone           %.0f min of the same files in %.2f s: %.1f ms per minute decoded\n",
              decoded / 60, decode, decode / (decoded / 60) * 1000);
  std::printf("  ratio render / decode  %.2f (per minute of air vs per minute decoded: %.2f; target <= 1.3)\n",
              render / decode, (render / (airSeconds / 60)) / (decode / (decoded / 60)));
  std::printf("  without EQ and AutoAmp %.1f ms per air minute, ratio to decode %.2f (%d tracks)\n",
              plain / (airSeconds / 60) * 1000, (plain / (airSeconds / 60)) / (decode / (decoded / 60)), plainTracks);
}

// ---- 2. Two decks in real time on "No sound" ----

void RealtimeBench(const QString& dir) {
  std::printf("== Real time: two decks on \"No sound\" ==\n");
  const QString a = Encode(dir, "rt-a", Music(30, 1), "mp3");
  const QString b = Encode(dir, "rt-b", Music(30, 2), "mp3");
  if (a.isEmpty() || b.isEmpty()) return;
  audio::DeviceInit(audio::kNoSoundDevice, kRate);
  TAudioEngine deckA(nullptr), deckB(nullptr);
  deckA.device = deckB.device = audio::kNoSoundDevice;
  deckA.Play(a, false);
  deckB.Play(b, false);
  deckB.SetVolume(50);
  const double seconds = 10;
  const double cpuStart = CpuSeconds();
  const auto start = Clock::now();
  while (Seconds(Clock::now() - start) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    deckA.WatcherTick();
    deckB.WatcherTick();
  }
  const double cpu = CpuSeconds() - cpuStart;
  const double wall = Seconds(Clock::now() - start);
  const audio::DeviceCounters counters = audio::GetDeviceCounters(audio::kNoSoundDevice);
  std::printf("  CPU %.3f s over %.2f s: %.2f %% of one core (target <= 2 %%); underruns %llu; positions %d / %d ms\n",
              cpu, wall, 100 * cpu / wall, static_cast<unsigned long long>(counters.underruns), deckA.GetPosition(),
              deckB.GetPosition());
  deckA.Release();
  deckB.Release();
  audio::FreeAll();
}

// ---- 3. Silence analysis and lengths of 5-minute files ----

template <typename F>
double MedianMs(F&& f, int runs = 7) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(Seconds(Clock::now() - start) * 1000);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void FilesBench(const QString& dir) {
  std::printf("== 5-minute files ==\n");
  std::vector<ToneSegment> padded{{2.0, 0, 0}};
  for (const ToneSegment& s : Music(296, 5)) padded.push_back(s);
  padded.push_back({2.0, 0, 0});
  for (const char* kind : {"mp3", "ogg"}) {
    const QString silent = Encode(dir, QString("padded-%1").arg(kind), padded, kind);
    if (silent.isEmpty()) continue;
    TAudioEngine deck(nullptr);
    deck.fileName = silent;
    SilenceInfo info;
    const double ms = MedianMs([&] { deck.AnalyzeSilence(info); });
    std::printf("  AnalyzeSilence (%s, 2 s silence each end)  %.1f ms (target <= 40); start %.2f s, tail %.2f s\n",
                kind, ms, info.startSeconds, info.tailSeconds);
    deck.Release();
  }
  for (const char* kind : {"mp3", "mp3-vbr-no-xing", "ogg", "ogg-chained", "wma"}) {
    const QString file =
        QString(kind) == "ogg-chained" ? ChainedOgg(dir) : Encode(dir, QString("five-%1").arg(kind), Music(300, 7), kind);
    if (file.isEmpty()) continue;
    // The first call is what a scan pays; lengths measured by decoding are remembered, so the
    // calls after it (the median) show what opening the same file again costs.
    const auto start = Clock::now();
    uint32_t length = FileLengthMs(file);
    const double first = Seconds(Clock::now() - start) * 1000;
    const double ms = MedianMs([&] { length = FileLengthMs(file); });
    std::printf("  FileLengthMs %-16s %.2f ms first, %.2f ms again (target <= 5); %u ms\n", kind, first, ms, length);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList parts = app.arguments().mid(1);
  if (parts.isEmpty()) parts = {"render", "realtime", "files"};
  QTemporaryDir dir;
  if (parts.contains("files")) FilesBench(dir.path());
  if (parts.contains("realtime")) RealtimeBench(dir.path());
  if (parts.contains("render")) RenderBench(dir.path());
  return 0;
}
