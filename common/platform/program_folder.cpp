#include "common/platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <unistd.h>

namespace {

QMutex g_mutex;
QString g_override;  // SetProgramFolder
QString g_computed;  // the rules' answer, computed once

QString WithSlash(const QString& folder) { return folder.endsWith('/') ? folder : folder + "/"; }

// What the build places beside the executables and a station folder needs.
const QStringList& SkeletonEntries() {
  static const QStringList entries{"Lang",   "Presets",  "Profile", "Temp",       "Log",
                                   "Report", "Database", "Txt",     "plugins",    "Plugins",
                                   "system.ini", "player.ini", "autoexec.ini"};
  return entries;
}

// Copies `from` into `to` recursively; a file that is already there is never overwritten.
void CopyMissing(const QString& from, const QString& to) {
  const QFileInfo source(from);
  if (source.isDir()) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
      it.next();
      CopyMissing(it.filePath(), to + "/" + it.fileName());
    }
  } else if (source.isFile() && !QFileInfo::exists(to)) {
    QFile::copy(from, to);
  }
}

// The skeleton beside the executable: in the build and in a portable install it is the
// executable's own folder; a system install keeps it in share/valmora/station.
QString SkeletonFolder(const QString& exe) {
  if (QFileInfo::exists(exe + "system.ini") || QFileInfo(exe + "Lang").isDir()) return exe;
  const QString shared = QDir::cleanPath(exe + "../share/valmora/station") + "/";
  return QFileInfo(shared).isDir() ? shared : QString();
}

void FillFromSkeleton(const QString& exe, const QString& station) {
  const QString skeleton = SkeletonFolder(exe);
  QDir().mkpath(station);
  if (skeleton.isEmpty() || QDir(skeleton) == QDir(station)) return;
  for (const QString& entry : SkeletonEntries())
    if (QFileInfo::exists(skeleton + entry)) CopyMissing(skeleton + entry, station + entry);
}

bool IsWritableFolder(const QString& folder) {
  return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString UserDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.local/share";
  return WithSlash(base) + "Valmora/";
}

}  // namespace

QString ResolveProgramFolder(const QString& executableFolder, bool executableFolderWritable) {
  const QString exe = WithSlash(executableFolder);
  const QString named = qEnvironmentVariable("VALMORA_STATION");
  if (!named.isEmpty()) {
    const QString folder = WithSlash(QDir(named).absolutePath());
    // A station folder named for the first time starts as a copy of the skeleton.
    if (!QFileInfo::exists(folder)) FillFromSkeleton(exe, folder);
    return folder;
  }
  if (executableFolderWritable) return exe;
  const QString user = UserDataFolder();
  FillFromSkeleton(exe, user);
  return user;
}

QString ExecutableFolder() {
  // /proc/self/exe works before (and without) a QCoreApplication, as in tests and tools.
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!exe.isEmpty()) return WithSlash(QFileInfo(exe).absolutePath());
  if (QCoreApplication::instance()) return WithSlash(QCoreApplication::applicationDirPath());
  return WithSlash(QDir::currentPath());
}

void SetProgramFolder(const QString& folder) {
  QMutexLocker lock(&g_mutex);
  g_override = folder.isEmpty() ? QString() : WithSlash(folder);
  g_computed.clear();  // the rules are asked again once the override is cleared
}

QString ProgramFolder() {
  QMutexLocker lock(&g_mutex);
  if (!g_override.isEmpty()) return g_override;
  if (g_computed.isEmpty()) {
    const QString exe = ExecutableFolder();
    g_computed = ResolveProgramFolder(exe, IsWritableFolder(exe));
  }
  return g_computed;
}

QString StationFilePath(const QString& path) {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  QString relative = path;
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return ProgramFolder() + relative;
}
