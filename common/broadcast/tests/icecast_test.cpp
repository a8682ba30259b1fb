// Streams to a real Icecast server (icecast2, started here on a free local port with a generated
// configuration): what a listener receives decodes, lasts as long as what was sent, carries the
// titles, and comes back by itself after the server was stopped and started again. Skipped with a
// message when icecast2 is not installed.
#include <gtest/gtest.h>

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

#include <atomic>
#include <mutex>
#include <thread>

#include "common/audio/air_tap.h"
#include "common/broadcast/icecast_stream.h"
#include "common/broadcast/tests/broadcast_test_support.h"
#include "common/testsupport/testsupport.h"

using broadcasttest::DecodedFrames;
using broadcasttest::WaitFor;

namespace {

quint16 FreePort() {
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

int ConnectLocal(quint16 port) {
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
QByteArray HttpGet(quint16 port, const QByteArray& path) {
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
        "<security><chroot>0</chroot>%4</security></icecast>")
                               .arg(password)
                               .arg(port)
                               .arg(dir_.path(), owner);
    QFile file(dir_.filePath("icecast.xml"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(config.toUtf8());
    file.close();
    file.setPermissions(QFile::permissions(dir_.path()) & ~(QFileDevice::WriteOther | QFileDevice::ExeOther |
                                                            QFileDevice::ExeOwner));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A server that has not answered after a while (a machine busy with other builds) is started
    // once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
      process_.start(Program(), {QStringLiteral("-c"), file.fileName()});
      if (!process_.waitForStarted(5000)) return false;
      if (WaitFor([&] { return HttpGet(port, "/status-json.xsl").contains("icestats"); })) return true;
      Stop();
    }
    return false;
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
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

  quint16 port = 0;
  QString password = QStringLiteral("pw-%1").arg(::getpid());

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// Reads a mount the way a player does, on its own thread, until the server ends it.
class Listener {
 public:
  Listener(quint16 port, const QByteArray& mount) {
    thread_ = std::thread([this, port, mount] {
      const int fd = ConnectLocal(port);
      if (fd < 0) return done_.store(true);
      const QByteArray request = "GET " + mount + " HTTP/1.0\r\nUser-Agent: test\r\n\r\n";
      (void)!::write(fd, request.constData(), request.size());
      char buffer[16384];
      while (!stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        data_.append(buffer, static_cast<int>(n));
      }
      ::close(fd);
      done_.store(true);
    });
  }
  ~Listener() {
    stop_.store(true);
    thread_.join();
  }
  bool Done() const { return done_.load(); }
  bool Answered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.startsWith("HTTP/1.0 200") && data_.contains("\r\n\r\n");
  }
  QByteArray Body() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int end = data_.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : data_.mid(end + 4);
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  QByteArray data_;
};

#define SKIP_WITHOUT_ICECAST()                                                              \
  if (IcecastServer::Program().isEmpty()) GTEST_SKIP() << "icecast2 is not installed: the " \
                                                          "streaming tests need it (apt-get install icecast2)"

broadcast::IcecastSettings Settings(const IcecastServer& server, const char* mount, audio::AirFormat format) {
  broadcast::IcecastSettings s;
  s.host = QStringLiteral("127.0.0.1");
  s.port = server.port;
  s.mount = QString::fromLatin1(mount);
  s.password = server.password;
  s.name = QStringLiteral("Valmora test");
  s.encoding.format = format;
  s.encoding.bitrateKbps = 128;
  s.encoding.title = QStringLiteral("Row one");
  return s;
}

struct FormatCase {
  audio::AirFormat format;
  const char* mount;
  double toleranceSeconds;  // one encoder frame (MP3: LAME's delay and padding, two frames)
};

class IcecastStreaming : public ::testing::TestWithParam<FormatCase> {};

TEST_P(IcecastStreaming, AListenerGetsTheWholeAirWithTheTitleOfEachStart) {
  SKIP_WITHOUT_ICECAST();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  audio::AirTap tap;
  tap.SetRate(44100);
  broadcast::IcecastStream stream(tap, Settings(server, GetParam().mount, GetParam().format));
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Connected; })) << stream.StatusText().toStdString();
  EXPECT_EQ(stream.StatusText(), QStringLiteral("в эфире"));
  Listener listener(server.port, GetParam().mount);
  ASSERT_TRUE(WaitFor([&] { return listener.Answered(); }));

  const std::vector<float> tone = testsupport::MakeTone({{4.0, 440.0, 0.5}}, 44100, 2);
  tap.Write(tone.data(), 2 * 44100, 2);
  ASSERT_TRUE(WaitFor([&] { return stream.Position() == tap.Written(); }));
  // MP3: the server's "song" metadata; Ogg: the comments of the stream's headers.
  const bool mp3 = GetParam().format == audio::AirFormat::Mp3;
  auto carries = [&](const QByteArray& title) {
    return mp3 ? server.Status().contains("\"title\":\"" + title + "\"") : listener.Body().toLower().contains("title=" + title.toLower());
  };
  ASSERT_TRUE(WaitFor([&] { return carries("Row one"); })) << server.Status().toStdString();
  stream.SetTitle(QStringLiteral("Row two"));
  ASSERT_TRUE(WaitFor([&] { return stream.TitlesSent() >= 1; }));
  tap.Write(tone.data() + 2 * 44100 * 2, 2 * 44100, 2);
  ASSERT_TRUE(WaitFor([&] { return carries("Row two"); })) << server.Status().toStdString();
  stream.Drain(10000);
  ASSERT_TRUE(WaitFor([&] { return listener.Done(); }));
  EXPECT_EQ(stream.DroppedBytes(), 0u);
  EXPECT_EQ(stream.Lost(), 0u);

  QTemporaryDir dir;
  const QString received = dir.filePath(QStringLiteral("received") + QString::fromLatin1(GetParam().mount).mid(2));
  QFile file(received);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(listener.Body());
  file.close();
  int rate = 0;
  const int64_t frames = DecodedFrames(received, &rate);
  ASSERT_GT(rate, 0) << "the received stream decodes";
  EXPECT_NEAR(static_cast<double>(frames) / rate, 4.0, GetParam().toleranceSeconds);
}

INSTANTIATE_TEST_SUITE_P(Formats, IcecastStreaming,
                         ::testing::Values(FormatCase{audio::AirFormat::Mp3, "/t.mp3", 0.053},
                                           FormatCase{audio::AirFormat::Vorbis, "/t.ogg", 0.03},
                                           FormatCase{audio::AirFormat::Opus, "/t.opus", 0.03}),
                         [](const auto& info) { return std::string(info.param.mount + 3); });

// The server goes away and comes back: the stream says so, reads the whole air meanwhile (nothing
// of the tap is lost, what could not be sent is dropped) and is on the server again by itself.
TEST(IcecastReconnect, AStoppedServerIsRejoinedByItselfAndTheAirHasNoGap) {
  SKIP_WITHOUT_ICECAST();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  audio::AirTap tap;
  tap.SetRate(44100);
  broadcast::IcecastStream stream(tap, Settings(server, "/r.mp3", audio::AirFormat::Mp3));
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Connected; }));
  const std::vector<float> tone = testsupport::MakeTone({{1.0, 440.0, 0.5}}, 44100, 2);
  server.Stop();
  tap.Write(tone.data(), 44100, 2);
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Waiting; }));
  EXPECT_TRUE(stream.StatusText().startsWith(QStringLiteral("нет связи ("))) << stream.StatusText().toStdString();
  EXPECT_TRUE(stream.StatusText().endsWith(QStringLiteral("повтор через 1 с"))) << stream.StatusText().toStdString();
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  ASSERT_TRUE(WaitFor([&] { return stream.Connections() == 2; }, 20000)) << stream.StatusText().toStdString();
  Listener listener(server.port, "/r.mp3");
  ASSERT_TRUE(WaitFor([&] { return listener.Answered(); }));
  tap.Write(tone.data(), 44100, 2);
  ASSERT_TRUE(WaitFor([&] { return listener.Body().size() > 8000; }));
  EXPECT_EQ(stream.Lost(), 0u);
  EXPECT_EQ(stream.Position(), tap.Written());
}

TEST(IcecastRefusal, AWrongPasswordIsReportedAndTriedAgainLater) {
  SKIP_WITHOUT_ICECAST();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  audio::AirTap tap;
  broadcast::IcecastSettings settings = Settings(server, "/p.mp3", audio::AirFormat::Mp3);
  settings.password = QStringLiteral("wrong");
  broadcast::IcecastStream stream(tap, settings);
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.StatusText().contains(QStringLiteral("повтор через")); }));
  EXPECT_TRUE(stream.StatusText().startsWith(QStringLiteral("нет связи (пароль не принят)"))) << stream.StatusText().toStdString();
  EXPECT_EQ(stream.Connections(), 0u);
}

TEST(ReconnectDelay, StartsAtOneSecondDoublesToAMinuteAndStartsAgainAfterAConnection) {
  broadcast::ReconnectDelay delay;
  std::vector<int> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(delay.NextMs());
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
  delay.Reset();
  EXPECT_EQ(delay.NextMs(), 1000);
}

}  // namespace
