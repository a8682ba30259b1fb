/*
 * Checks LADSPA files by running each in a child process and judging what comes back.
 * CheckPluginFiles starts the children in batches, RunPluginCheck is the child's work, and
 * ParsePluginCheckOutput turns the child's text and way of ending into a result. The two sides
 * share only those lines and the exit code, so a change to the wording of a line must be made in
 * both.
 */
#include "player/sound/plugin_check.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>
#include <random>

#include "player/sound/ladspa_plugin.h"

namespace ladspa_host {

namespace {

constexpr int kCheckRate = 44100;
constexpr int kCheckFrames = 1024;
// 8 blocks of 1024 frames are 8192 frames, about 186 ms of sound for each signal.
constexpr int kBlocksPerSignal = 8;
// Children at a time: one per processor (at most 8), so that each gets its time limit to itself.
int ParallelChecks() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

// Noise, silence and full scale (a square wave at ±1), each for a few blocks.
QString TryPlugin(const LADSPA_Descriptor* descriptor, const PluginInfo& info) {
  LadspaProcessor processor;
  QString error;
  if (!processor.Prepare(descriptor, info, kCheckRate, 2, {}, &error)) return error;
  std::vector<float> block(static_cast<size_t>(kCheckFrames) * 2);
  // The fixed seed gives every plug-in the same noise, so a verdict can be repeated.
  std::minstd_rand random(1);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int signal = 0; signal < 3; ++signal) {
    for (int b = 0; b < kBlocksPerSignal; ++b) {
      // Process works in place, so the block is filled anew each time. i / 2 is the frame, and the
      // square wave changes sign every 50 frames: a period of 100 frames, or 441 Hz, alike in both
      // channels.
      for (size_t i = 0; i < block.size(); ++i)
        block[i] = signal == 0 ? noise(random) : signal == 1 ? 0.0f : ((i / 2 / 50) % 2 ? 1.0f : -1.0f);
      processor.Process(block.data(), kCheckFrames);
      // One silenced block is enough to fail here, whereas playback bypasses a plug-in only after
      // 16 in a row.
      if (processor.SilencedBlocks() > 0)
        return signal == 0   ? QStringLiteral("gives values that are not numbers on noise")
               : signal == 1 ? QStringLiteral("gives values that are not numbers on silence")
                             : QStringLiteral("gives values that are not numbers at full scale");
    }
  }
  return QString();
}

}  // namespace

int RunPluginCheck(const QString& path, QTextStream& out) {
  LadspaLibrary library;
  QString error;
  if (!library.Open(path, &error)) {
    out << "error " << error << "\n";
    out.flush();
    return 2;
  }
  const std::vector<PluginInfo> plugins = DescribePlugins(library);
  out << "file " << plugins.size() << "\n";
  out.flush();
  for (const PluginInfo& info : plugins) {
    if (info.shape == PluginShape::Unusable) continue;  // listed as such without being run
    out << "checking " << info.index << "\n";
    // Flushed before the plug-in runs: text still in the buffer would be lost in a crash, and the
    // parent could not tell which plug-in was being tried.
    out.flush();
    const QString reason = TryPlugin(library.Descriptor(info.index), info);
    if (reason.isEmpty()) out << "ok " << info.index << "\n";
    else out << "bad " << info.index << " " << reason << "\n";
    out.flush();
  }
  return 0;
}

PluginCheckResult ParsePluginCheckOutput(const QString& path, const QByteArray& output, int exitCode,
                                         int crashedSignal, bool timedOut, int timeoutMs) {
  PluginCheckResult result;
  result.path = path;
  bool listed = false;
  bool finished = true;
  int lastChecking = -1;
  for (const QByteArray& rawLine : output.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    const QString word = line.section(' ', 0, 0);
    const QString rest = line.section(' ', 1);
    bool ok = false;
    // "bad 3 too loud" gives index 3 and, further down, the reason "too loud". Lines with an
    // unknown first word or without a needed number are skipped.
    const int index = rest.section(' ', 0, 0).toInt(&ok);
    if (word == "file") {
      listed = true;
    } else if (word == "error") {
      result.fileReason = rest;
    } else if (word == "checking" && ok) {
      lastChecking = index;
      finished = false;
    } else if (word == "ok" && ok) {
      finished = true;
    } else if (word == "bad" && ok) {
      result.badPlugins[index] = rest.section(' ', 1);
      finished = true;
    }
  }
  const QString during = !finished && lastChecking >= 0 ? QStringLiteral(" (plug-in %1)").arg(lastChecking) : QString();
  if (timedOut) {
    result.fileReason = QStringLiteral("did not finish its check within %1 s%2").arg(timeoutMs / 1000.0).arg(during);
  } else if (crashedSignal > 0) {
    result.fileReason = QStringLiteral("crashed in its check (signal %1)%2").arg(crashedSignal).arg(during);
  } else if (!listed || exitCode != 0 || !finished) {
    // A reason the child gave itself says more than its exit code, so it is kept.
    if (result.fileReason.isEmpty())
      result.fileReason = QStringLiteral("its check failed (exit code %1)%2").arg(exitCode).arg(during);
  } else {
    result.fileUsable = true;
    result.fileReason.clear();
  }
  // Verdicts on single plug-ins count only when the whole check ran to its end.
  if (!result.fileUsable) result.badPlugins.clear();
  return result;
}

std::vector<PluginCheckResult> CheckPluginFiles(const QStringList& paths, const QString& program, int timeoutMs) {
  std::vector<PluginCheckResult> results;
  const int parallel = ParallelChecks();
  for (qsizetype first = 0; first < paths.size(); first += parallel) {
    const qsizetype end = std::min<qsizetype>(paths.size(), first + parallel);
    std::vector<std::unique_ptr<QProcess>> children;
    // One timer serves the whole batch: if collecting the first child took 1500 of 2000 ms, the
    // second has 500 ms left. The next batch starts only when this one is collected.
    QElapsedTimer started;
    started.start();
    for (qsizetype i = first; i < end; ++i) {
      auto child = std::make_unique<QProcess>();
      child->setProcessChannelMode(QProcess::SeparateChannels);
      child->setStandardErrorFile(QProcess::nullDevice());
      child->start(program, {QStringLiteral("plugin-check"), paths[i]});
      children.push_back(std::move(child));
    }
    for (qsizetype i = first; i < end; ++i) {
      QProcess& child = *children[static_cast<size_t>(i - first)];
      bool timedOut = false;
      if (!child.waitForStarted(timeoutMs)) {
        PluginCheckResult r;
        r.path = paths[i];
        r.fileReason = QStringLiteral("the check could not start (%1)").arg(child.errorString());
        results.push_back(r);
        continue;
      }
      // Kept at 0 or above, since QProcess takes -1 as waiting without limit.
      const int left = std::max<int>(0, timeoutMs - static_cast<int>(started.elapsed()));
      // waitForFinished also returns false for a child that has already ended, so the state
      // decides whether it really overran.
      if (!child.waitForFinished(left) && child.state() != QProcess::NotRunning) {
        timedOut = true;
        child.kill();
        child.waitForFinished(-1);
      }
      // A child killed above also ends as a crash, so timedOut rules that out. The signal passed
      // on is at least 1, because the parser takes 0 as no crash.
      const bool crashed = !timedOut && child.exitStatus() == QProcess::CrashExit;
      results.push_back(ParsePluginCheckOutput(paths[i], child.readAllStandardOutput(), crashed ? 0 : child.exitCode(),
                                               crashed ? std::max(1, child.exitCode()) : 0, timedOut, timeoutMs));
    }
  }
  return results;
}

}  // namespace ladspa_host
