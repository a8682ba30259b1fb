/*
 * Finds a station's running player in two steps: the station folder is hashed into a lock file
 * name, then the process id read from that file is matched against the windows on the bus. Nothing
 * is cached or locked here, so a result may be out of date once returned.
 */
#include "common/ipc/station_instance.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/ipc/protocol.h"
#include "common/ipc/runtime_folder.h"

namespace ipc {

QString PlayerInstanceLockName(const QString& stationFolder) {
  const QFileInfo info(stationFolder);
  QString folder = info.canonicalFilePath();
  // canonicalFilePath() is empty for a folder that does not exist; the cleaned absolute path then
  // stands in, with links left unresolved.
  if (folder.isEmpty()) folder = QDir::cleanPath(info.absoluteFilePath());
  const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256);
  return QString::fromLatin1(kPlayerInstanceLockBase) + u'.' + QString::fromLatin1(digest.left(8).toHex());
}

int64_t InstanceLockHolder(const QString& name) {
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return 0;
  const QByteArray path = QFile::encodeName(folder + QString(name).replace('/', '_'));
  // O_NONBLOCK keeps the open from hanging if a FIFO has this name.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  bool ok = false;
  const int64_t pid = QByteArray(text, static_cast<qsizetype>(n)).trimmed().toLongLong(&ok);
  // Text such as "12x", "0" or "-3" gives 0.
  return ok && pid > 0 ? pid : 0;
}

WindowHandle FindStationPlayer(const MessageBus& bus, const QString& stationFolder) {
  const int64_t holder = InstanceLockHolder(PlayerInstanceLockName(stationFolder));
  if (holder == 0) return 0;
  for (const WindowInfo& info : bus.EnumerateWindows())
    if (info.pid == holder && info.className == kPlayerWindowClass) return info.handle;
  return 0;
}

}  // namespace ipc
