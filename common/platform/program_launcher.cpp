/*
 * Builds the launch settings for another program and can start it detached. StartSuiteProgram
 * resolves and checks the path before it creates a process; PrepareSuiteProgram does all the
 * set-up short of starting.
 */
#include "common/platform/program_launcher.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include "common/platform/program_folder.h"

QString SuiteProgramPath(const QString& name) {
  return QFileInfo(name).isAbsolute() ? name : ExecutableFolder() + name;
}

void PrepareSuiteProgram(QProcess& process, const QString& name, const QStringList& arguments) {
  // Starts from a full copy, because setProcessEnvironment replaces what the child would inherit;
  // PATH and HOME would otherwise be missing.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString station = ProgramFolder();
  environment.insert(QStringLiteral("VALMORA_STATION"), station);
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(station);
  process.setProgram(SuiteProgramPath(name));
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
}

bool StartSuiteProgram(const QString& name, const QStringList& arguments, QString* error, qint64* pid) {
  const QString program = SuiteProgramPath(name);
  // This early return leaves `pid` unwritten.
  if (!QFileInfo(program).isExecutable()) {
    if (error) *error = QStringLiteral("%1: not found or not executable").arg(program);
    return false;
  }
  QProcess process;
  PrepareSuiteProgram(process, name, arguments);
  if (process.startDetached(pid)) return true;
  if (error) *error = process.errorString();
  return false;
}
