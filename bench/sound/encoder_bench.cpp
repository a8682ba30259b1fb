// The encoder helper against the encoder alone: wall seconds to make an MP3 of the same
// three-minute WAV with `lame` directly, with lame reading the WAV from a pipe, and through
// `valmora-encoder` (which pipes the WAV to lame), best of five runs each, taken in turn, and the
// ratio (the target is at most 1.10); then the helper's own start and streaming times without
// lame. Figures are printed, never asserted.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "common/testsupport/testsupport.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMinutes = 3.0;

double RunSeconds(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  p.start(program, args);
  p.waitForFinished(-1);
  const double s = timer.nsecsElapsed() / 1e9;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? s : -1;
}

// Wall seconds of a run whatever its exit status, its output dropped.
double AnyExitSeconds(const QString& program, const QStringList& args) {
  QProcess p;
  QElapsedTimer timer;
  timer.start();
  p.start(program, args);
  p.waitForFinished(-1);
  return timer.nsecsElapsed() / 1e9;
}

// `cat FILE | lame ... - OUT`: what lame costs when it reads a pipe, as it does from the helper.
double PipeSeconds(const QString& wav, const QStringList& lameArgs) {
  QProcess cat, lame;
  cat.setStandardOutputProcess(&lame);
  lame.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  cat.start("cat", {wav});
  lame.start("lame", lameArgs);
  cat.waitForFinished(-1);
  lame.waitForFinished(-1);
  const double s = timer.nsecsElapsed() / 1e9;
  return lame.exitStatus() == QProcess::NormalExit && lame.exitCode() == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!testsupport::HaveTool("lame")) {
    std::printf("bench_encoder: lame not installed; nothing measured\n");
    return 0;
  }
  QTemporaryDir dir;
  const QString wav = dir.filePath("music.wav");
  std::vector<testsupport::ToneSegment> music;
  for (int i = 0; i < int(kMinutes * 60); ++i) music.push_back({1.0, 110.0 * (1 + i % 7), 0.2 + 0.1 * (i % 5)});
  testsupport::WriteWav(wav, testsupport::MakeTone(music, kRate, 2), kRate, 2);
  const QString helper = QCoreApplication::applicationDirPath() + "/../bin/valmora-encoder";
  const QString command = QStringLiteral("lame --quiet -V 2 %i %o");

  double alone = 1e9, throughHelper = 1e9, fromPipe = 1e9;
  for (int i = 0; i < 5; ++i) {
    alone = std::min(alone, RunSeconds("lame", {"--quiet", "-V", "2", wav, dir.filePath("alone.mp3")}));
    fromPipe = std::min(fromPipe, PipeSeconds(wav, {"--quiet", "-V", "2", "-", dir.filePath("pipe.mp3")}));
    // Window handle 0: the helper reports to no window.
    throughHelper = std::min(throughHelper, RunSeconds(helper, {"0", wav, dir.path(), "mp3", command,
                                                                 dir.filePath("helper.mp3")}));
  }
  // The helper's own cost, apart from lame's (which varies more from run to run than the helper
  // costs): its start alone (no arguments: it prints its usage), and the WAV streamed to a reader
  // that drops it (that run ends "the encoder failed", as nothing is written).
  double start = 1e9, feed = 1e9;
  for (int i = 0; i < 5; ++i) {
    start = std::min(start, AnyExitSeconds(helper, {}));
    feed = std::min(feed, AnyExitSeconds(helper, {"0", wav, dir.path(), "mp3", "dd of=/dev/null bs=1M status=none",
                                                  dir.filePath("dropped.mp3")}));
  }
  if (alone <= 0 || throughHelper <= 0) {
    std::printf("bench_encoder: a run failed (lame %.3f s, helper %.3f s)\n", alone, throughHelper);
    return 1;
  }
  std::printf("bench_encoder: a %.0f-minute WAV to MP3 (lame -V 2), best of 5\n", kMinutes);
  std::printf("  lame alone                  %.3f s\n", alone);
  std::printf("  lame reading a pipe         %.3f s  (x%.3f)\n", fromPipe, fromPipe / alone);
  std::printf("  valmora-encoder + lame      %.3f s  (x%.3f, target at most x1.10)\n", throughHelper,
              throughHelper / alone);
  std::printf("  valmora-encoder start alone %.1f ms\n", start * 1e3);
  std::printf("  valmora-encoder, no encoder %.1f ms  (the WAV streamed to a reader that drops it)\n", feed * 1e3);
  return 0;
}
