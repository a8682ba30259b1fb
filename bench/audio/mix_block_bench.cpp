// The mixing thread's cost per block: the offline device mixing 1024-frame blocks of two playing
// WAV streams (a volume slide running on one, a DSP on each), as two decks crossfading do.
// With the scheduled starts and slides of the layer (built with MIX_BENCH_SCHEDULED) it also
// measures the same blocks while a third stream waits for its start sample and a slide waits
// for its sample. The same source built on an earlier tree gives the figure to compare with
// (target: within 2 %). Prints the median and the fastest of 15 runs of 4000 blocks, in µs per
// block (the fastest is the steadier figure on a busy machine).
// Usage: bench_mix_block
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/testsupport/testsupport.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;
constexpr int kBlocks = 4000;

void Gain(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int, void*) {
  for (int i = 0; i < frames * channels; ++i) samples[i] *= 0.9f;
}

// µs per block of `kBlocks` blocks from the start of the two files.
double Run(const QString& a, const QString& b, bool waiting) {
  audio::DeviceInit(audio::kOfflineDevice, kRate);
  audio::StreamOwner first(audio::StreamCreateFile(a, 0)), second(audio::StreamCreateFile(b, 0));
  audio::StreamOwner third(audio::StreamCreateFile(b, 0));
  audio::SetDsp(first.Get(), &Gain, nullptr, 50);
  audio::SetDsp(second.Get(), &Gain, nullptr, 50);
  audio::Play(first.Get());
  audio::Play(second.Get());
  audio::SlideVolume(first.Get(), 0, 200000);
  (void)waiting;
#ifdef MIX_BENCH_SCHEDULED
  if (waiting) {
    audio::PlayAt(third.Get(), audio::RenderedFrames() + 1000LL * kBlock * kBlocks);
    audio::SlideVolumeAt(second.Get(), 0, 1000, audio::RenderedFrames() + 1000LL * kBlock * kBlocks);
  }
#endif
  std::vector<float> out(static_cast<size_t>(kBlock) * 2);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) audio::Render(kBlock, out.data());
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  first.Reset();
  second.Reset();
  third.Reset();
  audio::FreeAll();
  return us / kBlocks;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  audio::SetOfflineRendering(true);
  const double seconds = kBlock * static_cast<double>(kBlocks) / kRate + 5;
  const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav");
  testsupport::WriteWav(a, testsupport::MakeTone({{seconds, 440, 0.3}}, kRate, 2), kRate, 2, true);
  testsupport::WriteWav(b, testsupport::MakeTone({{seconds, 660, 0.3}}, kRate, 2), kRate, 2, true);
  std::vector<double> plain, waiting;
  Run(a, b, false);  // warm the file cache
  for (int i = 0; i < 15; ++i) {
    plain.push_back(Run(a, b, false));
#ifdef MIX_BENCH_SCHEDULED
    waiting.push_back(Run(a, b, true));
#endif
  }
  std::printf("== Mixing cost per 1024-frame block (two streams, a slide, a DSP each) ==\n");
  const auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("  plain blocks                         median %7.2f  fastest %7.2f us per block\n", Median(plain), fastest(plain));
  if (!waiting.empty())
    std::printf("  with a start and a slide scheduled   median %7.2f  fastest %7.2f us per block   ratio to plain %.3f\n",
                Median(waiting), fastest(waiting), fastest(waiting) / fastest(plain));
  return 0;
}
