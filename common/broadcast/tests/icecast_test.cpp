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
#include "common/broadcast/tests/icecast_server.h"
#include "common/testsupport/testsupport.h"

using broadcasttest::DecodedFrames;
using broadcasttest::WaitFor;
using broadcasttest::ConnectLocal;
using broadcasttest::IcecastServer;

namespace {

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

// The logical streams of a chained Ogg stream, each whole (split at the pages that begin one).
std::vector<QByteArray> OggChains(const QByteArray& data) {
  std::vector<QByteArray> chains;
  int at = 0;
  while (at + 27 <= data.size() && data.mid(at, 4) == "OggS") {
    const int segments = static_cast<uint8_t>(data[at + 26]);
    if (at + 27 + segments > data.size()) break;
    int size = 27 + segments;
    for (int i = 0; i < segments; ++i) size += static_cast<uint8_t>(data[at + 27 + i]);
    if ((data[at + 5] & 0x02) || chains.empty()) chains.emplace_back();
    chains.back().append(data.mid(at, size));
    at += size;
  }
  return chains;
}

// Rows started faster than the stream reads (a render): every title reaches the listeners, each
// from the frame where it was set, not from where the stream happened to be reading.
TEST(IcecastTitles, EachTitleStartsOnTheFrameWhereItWasSet) {
  SKIP_WITHOUT_ICECAST();
  IcecastServer server;
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  audio::AirTap tap;
  tap.SetRate(44100);
  broadcast::IcecastStream stream(tap, Settings(server, "/titles.ogg", audio::AirFormat::Vorbis));
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Connected; })) << stream.StatusText().toStdString();
  Listener listener(server.port, "/titles.ogg");
  ASSERT_TRUE(WaitFor([&] { return listener.Answered(); }));
  const std::vector<float> tone = testsupport::MakeTone({{3.0, 440.0, 0.5}}, 44100, 2);
  tap.Write(tone.data(), 44100, 2);
  stream.SetTitle(QStringLiteral("Row two"));
  tap.Write(tone.data() + 2 * 44100, 44100, 2);
  stream.SetTitle(QStringLiteral("Row three"));
  tap.Write(tone.data() + 4 * 44100, 44100, 2);
  stream.Drain(10000);
  ASSERT_TRUE(WaitFor([&] { return listener.Done(); }));

  const std::vector<QByteArray> chains = OggChains(listener.Body());
  ASSERT_EQ(chains.size(), 3u);
  QTemporaryDir dir;
  const char* titles[] = {"row one", "row two", "row three"};
  for (size_t i = 0; i < chains.size(); ++i) {
    EXPECT_TRUE(chains[i].toLower().contains(QByteArray("title=") + titles[i])) << i;
    QFile file(dir.filePath(QStringLiteral("chain%1.ogg").arg(i)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(chains[i]);
    file.close();
    int rate = 0;
    const int64_t frames = DecodedFrames(file.fileName(), &rate);
    ASSERT_GT(rate, 0) << i;
    EXPECT_NEAR(static_cast<double>(frames) / rate, 1.0, 0.03) << i;
  }
}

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
  // The retries double: a server slow to come back can take 1 + 2 + 4 + 8 + 16 + 32 s.
  ASSERT_TRUE(WaitFor([&] { return stream.Connections() == 2; }, 70000)) << stream.StatusText().toStdString();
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

// A server that takes the stream and then stops reading (a proxy in front of the real server that
// stops after the first 64 KB): the stream keeps at most its bounded queue, drops the rest
// (counted), the writer of the tap never waits, and after a while without progress the stream
// gives the server up and tries again.
TEST(IcecastStall, AServerThatStopsReadingCostsOnlyTheBoundedQueue) {
  SKIP_WITHOUT_ICECAST();
  IcecastServer icecast;
  ASSERT_TRUE(icecast.Start()) << icecast.Log().toStdString();
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // inherited by the accepted socket
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<bool> stop{false};
  std::thread proxy([&] {
    // libshout may ask more than once (its first request learns how to log in): every
    // connection is passed on, each stops being read after its first 64 KB.
    struct Pair {
      int client, server;
      size_t forwarded;
    };
    std::vector<Pair> pairs;
    char buffer[4096];
    while (!stop.load()) {
      std::vector<pollfd> fds{{listener, POLLIN, 0}};
      for (const Pair& pair : pairs) {
        // A connection that either side ended is left out (-1: poll passes over it).
        fds.push_back({pair.server < 0 ? -1 : pair.client, static_cast<short>(pair.forwarded < 64 * 1024 ? POLLIN : 0), 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) pairs.push_back({::accept(listener, nullptr, nullptr), ConnectLocal(icecast.port), 0});
      for (size_t i = 0; i + 1 < fds.size() && i / 2 < pairs.size(); i += 2) {
        Pair& pair = pairs[i / 2];
        if (fds[i + 1].revents & POLLIN) {
          const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
          if (n > 0) {
            pair.forwarded += static_cast<size_t>(n);
            (void)!::write(pair.server, buffer, static_cast<size_t>(n));
          } else {
            ::close(pair.server);
            pair.server = -1;
          }
        }
        if (fds[i + 2].revents & POLLIN) {
          const ssize_t n = ::read(pair.server, buffer, sizeof buffer);
          if (n > 0) {
            (void)!::write(pair.client, buffer, static_cast<size_t>(n));
          } else {
            ::close(pair.server);
            pair.server = -1;
          }
        }
      }
    }
    for (const Pair& pair : pairs) {
      ::close(pair.client);
      if (pair.server >= 0) ::close(pair.server);
    }
  });
  audio::AirTap tap;
  tap.SetRate(44100);
  broadcast::IcecastSettings settings = Settings(icecast, "/stall.mp3", audio::AirFormat::Mp3);
  settings.port = ntohs(address.sin_port);
  settings.encoding.bitrateKbps = 320;
  broadcast::IcecastStream stream(tap, settings);
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Connected; })) << stream.StatusText().toStdString();
  // 150 s of air (6 MB at 320 kbit/s, more than the system's socket buffers take), written as
  // the mixer writes it: never waiting.
  const std::vector<float> tone = testsupport::MakeTone({{5.0, 440.0, 0.5}, {5.0, 660.0, 0.5}}, 44100, 2);
  for (int i = 0; i < 15; ++i) {
    tap.Write(tone.data(), 10 * 44100, 2);
    ASSERT_TRUE(WaitFor([&] { return stream.Lag() == 0; }));
  }
  EXPECT_EQ(stream.Lost(), 0u);
  EXPECT_GT(stream.DroppedBytes(), 1000000u);
  EXPECT_LE(stream.QueuedBytes(), broadcast::IcecastStream::kMaxQueuedBytes);
  ASSERT_TRUE(WaitFor([&] { return stream.State() == broadcast::StreamState::Waiting; }, 15000));
  EXPECT_TRUE(stream.StatusText().contains(QStringLiteral("сервер не принимает данные"))) << stream.StatusText().toStdString();
  stream.Stop();
  stop.store(true);
  proxy.join();
  ::close(listener);
}

}  // namespace
