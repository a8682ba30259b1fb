#pragma once
// Trying a LADSPA file in a child process before the player loads it: a plug-in runs inside the
// on-air process, so one that crashes, hangs or gives values that are not numbers must be found
// out where it cannot take the air down.
//
// The child (`valmora plugin-check FILE`, RunPluginCheck) loads the file, and for every usable
// plug-in instantiates it at 44 100 Hz on a stereo stream and runs noise, silence and full
// scale through it. It writes one line per step on standard output:
//   "file N"            the file loaded and lists N plug-ins
//   "error REASON"      the file cannot be used at all (then the exit code is 2)
//   "checking I"        plug-in I is being tried now (written before it runs)
//   "ok I" / "bad I REASON"
// The parent (CheckPluginFiles) runs one child per file, a few at a time, each within the time
// limit, and reads those lines; a child that dies or overruns makes the whole file unusable.
// UI thread (the parent waits for its children).
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <map>
#include <vector>

namespace ladspa_host {

constexpr int kPluginCheckTimeoutMs = 2000;

// The child's side; returns the exit code (0: the file loaded, whatever its plug-ins gave).
int RunPluginCheck(const QString& path, QTextStream& out);

struct PluginCheckResult {
  QString path;
  bool fileUsable = false;
  QString fileReason;                   // why not, when not usable
  std::map<int, QString> badPlugins;    // plug-in index -> reason
};

// Reads the child's output. `crashedSignal` > 0 when the child died of that signal; `timedOut`
// when it had to be ended.
PluginCheckResult ParsePluginCheckOutput(const QString& path, const QByteArray& output, int exitCode,
                                         int crashedSignal, bool timedOut, int timeoutMs);

// Runs `program` with the arguments "plugin-check" FILE for every file (one child per processor at
// a time, at most 8), each ended after `timeoutMs`. Results in the order of `paths`.
std::vector<PluginCheckResult> CheckPluginFiles(const QStringList& paths, const QString& program,
                                                int timeoutMs = kPluginCheckTimeoutMs);

}  // namespace ladspa_host
