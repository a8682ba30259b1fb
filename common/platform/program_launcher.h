#pragma once
// Starting another program of the suite: the executable of that name beside the running one,
// the station folder as its working folder, VALMORA_STATION set to the station folder (so the
// other program works on the same station even when it would resolve another one by itself),
// and the arguments as separate argv entries (no shell, no quoting). UI thread.
#include <QProcess>
#include <QString>
#include <QStringList>

// The path of the suite program `name` ("Base", "Weaver", ...) beside the running executable;
// an absolute `name` is taken as it is (tests).
QString SuiteProgramPath(const QString& name);

// Prepares `process` to run `name` as above; the caller starts it (so it may keep the process
// as its child, e.g. to end it later).
void PrepareSuiteProgram(QProcess& process, const QString& name, const QStringList& arguments);

// Starts `name` as an independent process that outlives this one; false (with the reason in
// `error`) when it could not be started. `pid` receives its process id when given.
bool StartSuiteProgram(const QString& name, const QStringList& arguments, QString* error = nullptr,
                       qint64* pid = nullptr);
