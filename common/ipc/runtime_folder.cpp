#include "common/ipc/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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

QString BaseFolder() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && xdg.startsWith('/')) return QString::fromLocal8Bit(xdg) + "/valmora";
  return QDir::tempPath() + "/valmora-" + QString::number(::geteuid());
}

}  // namespace

QString RuntimeFolder(QString* error) {
  const QString folder = BaseFolder();
  if (!EnsurePrivateFolder(QFile::encodeName(folder), error)) return QString();
  return folder + "/";
}

QString RuntimeTag() {
  const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(BaseFolder()), QCryptographicHash::Sha1);
  return QString::fromLatin1(hash.left(4).toHex());
}

}  // namespace ipc
