#pragma once
// "Копировать файл(ы) в папку...": the files of the selected rows into one folder. A copy never
// overwrites what it should not: the source itself, a name copied earlier in the same batch, or
// (unless OverwriteOnCopy) an existing file. Each copy goes to a temporary file in the target
// folder that is renamed at the end, so a failed copy leaves no half file. Every failure is
// reported and the batch goes on. UI thread.
#include <QString>
#include <QStringList>
#include <functional>

struct CopyOutcome {
  int copied = 0;
  QStringList failed;  // the sources that were not copied
};

// `progress(i, n)` after each file; it may return false to stop the batch (cancel).
// `report(source)` is called for each failure ("Cannot copy file: " + source).
CopyOutcome CopyFilesToFolder(const QStringList& sources, const QString& folder, bool overwrite,
                              const std::function<bool(int, int)>& progress = nullptr,
                              const std::function<void(const QString&)>& report = nullptr);
