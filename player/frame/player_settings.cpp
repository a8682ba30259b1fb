#include "player/frame/player_settings.h"

#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "common/settings/language_file.h"

PlayerStartupSettings ReadPlayerIni(const QString& path) {
  const IniFile ini(path);
  PlayerStartupSettings s;
  s.noCopy = ini.ReadBool("Options", "NoCopy", s.noCopy);
  s.shellExt = ini.ReadBool("Options", "ShellExt", s.shellExt);
  s.comment = ini.ReadBool("Options", "Comment", s.comment);
  s.fadeSign = ini.ReadString("Options", "FadeSign", s.fadeSign);
  s.visUpdateDelay = ini.ReadInteger("Options", "VisUpdateDelay", s.visUpdateDelay);
  s.threshold = ini.ReadInteger("Options", "Threshold", s.threshold);
  return s;
}

PlayerStartupSettings ReadPlayerIni() { return ReadPlayerIni(ProgramFolder() + "player.ini"); }

SystemOptions ReadSystemOptions(const IniFile& ini) {
  SystemOptions s;
  s.priority = std::clamp(ini.ReadInteger("Options", "Priority", s.priority), 0, 3);
  s.langDir = ini.ReadString("Options", "LangDir", s.langDir);
  s.allowWinampPlugins = ini.ReadBool("Options", "AllowWinampPlugins", s.allowWinampPlugins);
  return s;
}

QString LanguageFolderForLocale(const QString& localeName) { return language::FolderForLocale(localeName); }

QString SelectLanguageFolder(IniFile& ini, const QString& localeName) {
  const QString current = ini.ReadString("Options", "LangDir", QString());
  const QString programFolder = QFileInfo(ini.Path()).absolutePath() + '/';
  const QString folder = language::ResolveFolder(programFolder, current, localeName);
  // Only the auto-selection writes its choice (the folder's real name); a refused value stays in
  // the file for the operator to see, and this run uses the default language.
  if (current != "/" || folder.isEmpty()) return folder;
  IniFile updated = ini;
  updated.WriteString("Options", "LangDir", folder);
  // A failing write leaves "/" in the file (tried again at the next start); this run still
  // uses the chosen folder.
  if (updated.Save()) ini = updated;
  return folder;
}

int NiceValueForPriority(int priority) {
  switch (priority) {
    case kPriorityIdle: return 19;
    case kPriorityHigh: return -10;
    case kPriorityRealtime: return -20;
    default: return 0;
  }
}

void ApplyProcessPriority(int priority) {
  const int nice = NiceValueForPriority(priority);
  // On Linux a nice value belongs to one thread, so every thread of the process is set.
  const QStringList threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& tid : threads) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt()), nice);
  if (threads.isEmpty()) (void)::setpriority(PRIO_PROCESS, 0, nice);
}
