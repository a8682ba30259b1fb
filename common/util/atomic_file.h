#pragma once
// Atomic whole-file writes: the data goes to a temporary file in the same folder, is flushed
// to disk and then renamed over the target, so a crash leaves the old file or the new one.
#include <QByteArray>
#include <QString>

// False on any failure; `error` (when given) receives the system's reason. An existing file that
// is read-only (no write permission bit, or not writable by this user) is not replaced.
bool WriteFileAtomic(const QString& path, const QByteArray& data, QString* error = nullptr);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const QString& path, QByteArray& data);
