#include "common/ipc/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

namespace ipc {

namespace {

// Makes `path` a private folder of this user: created 0700 when missing; refused when it is a
// link, not a folder, or owned by another user.
bool EnsurePrivateFolder(const QByteArray& path, QString* error) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    if (error) *error = QString::fromLocal8Bit(path) + ": not a folder of this user";
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
    if (error) *error = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

// The folders tried, in order. $XDG_RUNTIME_DIR is the user's own by the session's making, so
// only its "valmora" is tried. Without it the shared temporary folder comes first; anyone may
// have made "valmora-<uid>" there before this user (open to all, or a link), so a refused one is
// followed by one in the user's own cache folder, named after the machine because a home folder
// may be shared between machines. Every process of the user tries the same list and agrees.
QStringList CandidateFolders() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && xdg.startsWith('/')) return {QString::fromLocal8Bit(xdg) + "/valmora"};
  QStringList folders{QDir::tempPath() + "/valmora-" + QString::number(::geteuid())};
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
    folders << cache + "/valmora/runtime-" + QSysInfo::machineHostName() + "-" + QString::number(::geteuid());
  return folders;
}

// The first candidate that is (or is made) a private folder of this user; empty when none is.
QString ChosenFolder(QString* error) {
  const QStringList folders = CandidateFolders();
  QStringList refused;
  for (qsizetype i = 0; i < folders.size(); ++i) {
    QString reason;
    // The cache folder's parents are the user's own; only the last level must be private.
    if (i > 0) QDir().mkpath(QFileInfo(folders[i]).absolutePath());
    if (EnsurePrivateFolder(QFile::encodeName(folders[i]), &reason)) return folders[i];
    refused << reason;
  }
  if (error) *error = refused.join("; ");
  return QString();
}

}  // namespace

QString RuntimeFolder(QString* error) {
  const QString folder = ChosenFolder(error);
  return folder.isEmpty() ? QString() : folder + "/";
}

QString RuntimeTag() {
  QString folder = ChosenFolder(nullptr);
  if (folder.isEmpty()) folder = CandidateFolders().constFirst();
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1);
  return QString::fromLatin1(hash.left(4).toHex());
}

}  // namespace ipc
