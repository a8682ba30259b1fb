#pragma once
// A real Icecast server for the tests: icecast2 started on a free local port with a generated
// configuration (as root, as CI runs, it gives its rights to "nobody"), and small HTTP helpers.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/broadcast/tests/broadcast_test_support.h"

namespace broadcasttest {

inline quint16 FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline int ConnectLocal(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A whole HTTP/1.0 answer to GET `path` ("" when the server does not answer).
inline QByteArray HttpGet(quint16 port, const QByteArray& path) {
  const int fd = ConnectLocal(port);
  if (fd < 0) return {};
  const QByteArray request = "GET " + path + " HTTP/1.0\r\n\r\n";
  (void)!::write(fd, request.constData(), request.size());
  QByteArray answer;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 2000) > 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<int>(n));
  }
  ::close(fd);
  return answer;
}

class IcecastServer {
 public:
  ~IcecastServer() { Stop(); }
  static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("icecast2")); }

  bool Start() {
    if (port == 0) port = FreePort();
    QDir().mkpath(dir_.filePath("log"));
    // Run as root (CI), the server gives its rights away to "nobody", which must write its logs.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QFile::setPermissions(dir_.filePath("log"), QFile::permissions(dir_.path()));
    const QString owner = ::getuid() == 0
                              ? QStringLiteral("<changeowner><user>nobody</user><group>nogroup</group></changeowner>")
                              : QString();
    const QString config = QStringLiteral(
        "<icecast><limits><clients>20</clients><sources>8</sources><queue-size>4194304</queue-size>"
        "<burst-size>2097152</burst-size><source-timeout>10</source-timeout></limits>"
        "<authentication><source-password>%1</source-password><admin-user>admin</admin-user>"
        "<admin-password>%1-admin</admin-password></authentication><hostname>127.0.0.1</hostname>"
        "<listen-socket><port>%2</port><bind-address>127.0.0.1</bind-address></listen-socket>"
        "<paths><basedir>%3</basedir><logdir>%3/log</logdir><webroot>/usr/share/icecast2/web</webroot>"
        "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
        "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>"
        "<security><chroot>0</chroot>%4</security>%5</icecast>")
                               .arg(password)
                               .arg(port)
                               .arg(dir_.path(), owner, mounts);
    QFile file(dir_.filePath("icecast.xml"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(config.toUtf8());
    file.close();
    file.setPermissions(QFile::permissions(dir_.path()) & ~(QFileDevice::WriteOther | QFileDevice::ExeOther |
                                                            QFileDevice::ExeOwner));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // icecast2 2.4 crashes (SIGSEGV) on a connection that comes in its first few tens of ms:
    // about one start in ten when its status is asked every few ms from the start, and a stream
    // connecting right after the first answer may end it too. So nothing connects before the
    // process is kInitMs old, a server that ended is started again at once, and so is one that
    // has not answered after a while.
    for (int attempt = 0; attempt < 5; ++attempt) {
      process_.start(Program(), {QStringLiteral("-c"), file.fileName()});
      if (!process_.waitForStarted(5000)) return false;
      if (process_.waitForFinished(kInitMs)) continue;
      bool ended = false;
      if (WaitFor([&] {
            ended = process_.waitForFinished(0);
            return ended || HttpGet(port, "/status-json.xsl").contains("icestats");
          }) &&
          !ended)
        return true;
      Stop();
    }
    return false;
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // Killed, not asked to end: icecast2 takes a second to end by itself, and a server that goes
    // away at once is what the tests want.
    process_.kill();
    process_.waitForFinished(5000);
    // The port is free again before anyone starts a server on it.
    WaitFor([&] {
      const int fd = ConnectLocal(port);
      if (fd >= 0) ::close(fd);
      return fd < 0;
    });
  }
  QByteArray Status() const { return HttpGet(port, "/status-json.xsl"); }
  QString Log() {
    QFile errors(dir_.filePath("log/error.log"));
    errors.open(QIODevice::ReadOnly);
    return QString::fromUtf8(process_.readAll() + errors.readAll().right(2000)) +
           QStringLiteral(" (state %1, port %2)").arg(process_.state()).arg(port);
  }

  // A folder the server may write into (a mount's dump file).
  QString Folder() const { return dir_.path(); }
  QString ErrorLog() const {
    QFile errors(dir_.filePath("log/error.log"));
    return errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()) : QString();
  }

  static constexpr int kInitMs = 300;
  quint16 port = 0;
  QString mounts;  // <mount> sections added to the configuration
  QString password = QStringLiteral("pw-%1").arg(::getpid());

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

}  // namespace broadcasttest

#define SKIP_WITHOUT_ICECAST()                                      \
  if (broadcasttest::IcecastServer::Program().isEmpty())            \
  GTEST_SKIP() << "icecast2 is not installed: the streaming tests " \
                  "need it (apt-get install icecast2)"
