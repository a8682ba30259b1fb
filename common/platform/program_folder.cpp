#include "common/platform/program_folder.h"

#include <QCoreApplication>

static QString g_folder;

QString ExecutableFolder() { return QCoreApplication::applicationDirPath() + "/"; }
void SetProgramFolder(const QString& folder) { g_folder = folder; }
QString ProgramFolder() {
  if (g_folder.isEmpty()) {
    const QByteArray env = qgetenv("VALMORA_STATION");
    g_folder = env.isEmpty() ? ExecutableFolder() : QString::fromLocal8Bit(env) + "/";
  }
  return g_folder;
}
