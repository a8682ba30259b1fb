// The message layer with a second process (ipc_test_peer), shared blocks, the single-instance
// lock and the runtime folder. Every test runs in a runtime folder of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "common/ipc/instance_lock.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/peer_credentials.h"
#include "common/ipc/runtime_folder.h"
#include "common/ipc/shared_block.h"
#include "common/ipc/tests/ipc_test_messages.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_ipc";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A runtime folder of the test's own, inherited by the peers it starts.
class IpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

  QTemporaryDir runtime_;
  QByteArray saved_;
};

class Peer {
 public:
  explicit Peer(const QStringList& args) {
    process_.start(QCoreApplication::applicationDirPath() + "/ipc_test_peer", args);
    const QByteArray ready = WaitForLine("ready ");
    handle_ = ready.mid(6).trimmed().toUInt();
  }
  ~Peer() {
    if (process_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  ipc::WindowHandle Handle() const { return handle_; }
  pid_t Pid() const { return static_cast<pid_t>(process_.processId()); }
  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // The first line starting with `prefix` (empty when none came within 10 s).
  QByteArray WaitForLine(const QByteArray& prefix) {
    for (;;) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine();
        if (line.startsWith(prefix)) return line;
      }
      if (!process_.waitForReadyRead(10000)) return QByteArray();
    }
  }

 private:
  QProcess process_;
  ipc::WindowHandle handle_ = 0;
};

class OtherUser : public ipc::PeerCredentials {
 public:
  std::optional<uid_t> PeerUser(int) const override { return ::geteuid() + 1; }
};

TEST_F(IpcTest, SendsAndFindsWindowsByClassAndTitle) {
  Peer peer({"TPeerWnd", "Peer One"});
  ASSERT_NE(peer.Handle(), 0u);
  ipc::MessageBus bus;

  EXPECT_EQ(bus.FindWindow("TPeerWnd", "Peer One"), peer.Handle());
  EXPECT_EQ(bus.FindWindow("tpeerwnd", "PEER ONE"), peer.Handle());
  EXPECT_EQ(bus.FindWindow("TPeerWnd"), peer.Handle());
  EXPECT_EQ(bus.FindWindow("TPeerWnd", "Peer Two"), 0u);
  EXPECT_EQ(bus.FindWindow("TOther"), 0u);
  const QList<ipc::WindowInfo> windows = bus.EnumerateWindows();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0].pid, peer.Pid());
  EXPECT_EQ(windows[0].title, "Peer One");

  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, 2, 3), 5);
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, -40, 1), -39);
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestCalls), 2);
  EXPECT_EQ(bus.SendMessage(0, kTestEcho, 1, 1), 0);

  // Own windows: found like any other, called directly, retitled for the others.
  int64_t seen = 0;
  const ipc::WindowHandle own = bus.RegisterWindow("TOwn", "Mine", [&](uint32_t, int64_t w, int64_t) { return seen = w; });
  ASSERT_NE(own, 0u);
  EXPECT_EQ(bus.SendMessage(own, 1, 42), 42);
  EXPECT_TRUE(bus.SetWindowTitle(own, "Renamed"));
  EXPECT_EQ(bus.FindWindow("TOwn", "Renamed"), own);
  EXPECT_EQ(bus.FindWindow("TOwn", "Mine"), 0u);
  bus.UnregisterWindow(own);
  EXPECT_FALSE(bus.IsWindow(own));
  EXPECT_EQ(bus.SendMessage(own, 1, 7), 0);
}

TEST_F(IpcTest, NestedExchangeReturnsInOrder) {
  Peer peer({"TPeerWnd", "Nested"});
  ipc::MessageBus bus;
  QStringList log;
  const ipc::WindowHandle own = bus.RegisterWindow("TTestWnd", "Test", [&](uint32_t message, int64_t w, int64_t) -> int64_t {
    if (message != kTestNestedInner) return 0;
    log << "inner " + QString::number(w);
    return w * 10;
  });
  ASSERT_NE(own, 0u);

  // The test sends to the peer, the peer sends back inside its handler; the inner exchange is
  // answered while the outer send waits, then the outer one returns with the peer's result.
  const int64_t result = bus.SendMessage(peer.Handle(), kTestNested, own, 7);
  log << "outer " + QString::number(result);
  EXPECT_EQ(log, QStringList({"inner 7", "outer 71"}));
  EXPECT_EQ(peer.WaitForLine("nested "), "nested 70\n");
}

TEST_F(IpcTest, PostsAreQueuedNotWaitedFor) {
  Peer peer({"TPeerWnd", "Posts"});
  ipc::MessageBus bus;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bus.PostMessage(peer.Handle(), kTestPost));
  // The peer runs its posts from its event loop, between the answers to sends.
  int64_t posts = 0;
  for (int i = 0; i < 500 && posts < 3; ++i) posts = bus.SendMessage(peer.Handle(), kTestPosts);
  EXPECT_EQ(posts, 3);

  int calls = 0;
  const ipc::WindowHandle own = bus.RegisterWindow("TOwn", "Posts", [&](uint32_t, int64_t, int64_t) { return ++calls; });
  EXPECT_TRUE(bus.PostMessage(own, 1));
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(bus.PostMessage(0x7FFFFFFE, 1));
}

TEST_F(IpcTest, HungAndGoneWindowsGiveZeroWithinTheTimeout) {
  Peer peer({"TPeerWnd", "Hung"});
  ipc::MessageBus bus;
  ASSERT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, 1, 1), 2);

  ASSERT_EQ(::kill(peer.Pid(), SIGSTOP), 0);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, 1, 1, 300), 0);
  EXPECT_GE(timer.elapsed(), 290);
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_TRUE(bus.IsWindow(peer.Handle()));  // hung is not gone
  ASSERT_EQ(::kill(peer.Pid(), SIGCONT), 0);
  // It answers again. The abandoned send is dropped, not run late: its sender has reported a
  // failure and may since have changed what the message refers to.
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, 2, 2), 4);
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestCalls), 2);

  peer.Kill();
  timer.restart();
  EXPECT_EQ(bus.SendMessage(peer.Handle(), kTestEcho, 1, 1, 300), 0);
  EXPECT_LT(timer.elapsed(), 300);
  // The description a killed process leaves behind is cleaned away.
  EXPECT_EQ(bus.FindWindow("TPeerWnd"), 0u);
  EXPECT_FALSE(bus.IsWindow(peer.Handle()));
  EXPECT_TRUE(QDir(ipc::RuntimeFolder()).entryList(QDir::Files | QDir::System).filter(QString::number(peer.Handle())).isEmpty());
}

// A client socket connected to `window`'s socket, -1 when it cannot connect.
int ConnectRaw(ipc::WindowHandle window) {
  const QByteArray path = QFile::encodeName(ipc::RuntimeFolder() + QString::number(window) + ".sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// True when the receiver has closed the connection (reading gives end of file at once).
bool ClosedByReceiver(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Runs the event loop until `done` or 2 s have passed.
void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Peers that connect and send half a frame cannot use up the receiver's descriptors: at most
// kMaxOpenConnections wait (the oldest goes first), and each is closed once idle for 2 s; a
// whole frame is still answered.
TEST_F(IpcTest, HalfSentConnectionsAreCappedAndClosedWhenIdle) {
  ipc::MessageBus bus;
  int64_t now = 1000;
  bus.SetClock([&] { return now; });
  const ipc::WindowHandle own = bus.RegisterWindow("TOwn", "Crowded", [](uint32_t, int64_t w, int64_t l) { return w + l; });
  ASSERT_NE(own, 0u);
  const QByteArray frame = ipc::EncodeMessageFrame({ipc::MessageFrame::kSend, own, 1, 20, 22});
  std::vector<int> stalled;
  const int extra = 6;
  for (int i = 0; i < ipc::MessageBus::kMaxOpenConnections + extra; ++i) {
    const int fd = ConnectRaw(own);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, frame.constData(), 10, MSG_NOSIGNAL), 10);
    stalled.push_back(fd);
    // Accepted: it is counted, or (beyond the cap) the oldest one waiting has been closed.
    const size_t cap = ipc::MessageBus::kMaxOpenConnections;
    PumpUntil([&] {
      return stalled.size() <= cap ? bus.OpenConnections() == stalled.size() : ClosedByReceiver(stalled[stalled.size() - 1 - cap]);
    });
    ++now;  // each one a little later than the one before
  }
  EXPECT_EQ(bus.OpenConnections(), static_cast<size_t>(ipc::MessageBus::kMaxOpenConnections));
  for (int i = 0; i < extra; ++i) EXPECT_TRUE(ClosedByReceiver(stalled[static_cast<size_t>(i)])) << i;
  EXPECT_FALSE(ClosedByReceiver(stalled[static_cast<size_t>(extra)]));

  now += ipc::MessageBus::kIdleConnectionMs;
  const int whole = ConnectRaw(own);
  ASSERT_GE(whole, 0);
  ASSERT_EQ(::send(whole, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL), frame.size());
  char reply[ipc::kReplyFrameBytes];
  ssize_t got = -1;
  PumpUntil([&] { return (got = ::recv(whole, reply, sizeof reply, MSG_DONTWAIT)) > 0; });
  ASSERT_EQ(got, ipc::kReplyFrameBytes);
  EXPECT_EQ(ipc::DecodeReplyFrame(QByteArray(reply, ipc::kReplyFrameBytes)), 42);
  EXPECT_EQ(bus.OpenConnections(), 0u);  // the idle ones went
  for (size_t i = 0; i < stalled.size(); ++i) EXPECT_TRUE(ClosedByReceiver(stalled[i])) << i;
  for (const int fd : stalled) ::close(fd);
  ::close(whole);
}

// With no descriptor left, a waiting connection keeps the socket readable; the receiver pauses
// accepting instead of trying again at once (which spun at full CPU), then takes it.
TEST_F(IpcTest, AcceptPausesWhenNoDescriptorIsLeft) {
  ipc::MessageBus bus;
  const ipc::WindowHandle own = bus.RegisterWindow("TOwn", "Full", [](uint32_t, int64_t, int64_t) { return 1; });
  ASSERT_NE(own, 0u);
  const int client = ConnectRaw(own);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit full = saved;
  full.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const int errors = bus.AcceptErrors();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(bus.OpenConnections(), 0u);
  PumpUntil([&] { return bus.OpenConnections() == 1; });
  EXPECT_EQ(bus.OpenConnections(), 1u);
  ::close(client);
}

TEST_F(IpcTest, PeersOfAnotherUserAreRefused) {
  // Receiver side: the peer takes this test for another user and closes unanswered.
  Peer strict({"--other-user", "TPeerWnd", "Strict"});
  ipc::MessageBus bus;
  EXPECT_EQ(bus.SendMessage(strict.Handle(), kTestEcho, 1, 1), 0);
  EXPECT_EQ(strict.WaitForLine("refused"), "refused\n");

  // Sender side: this test takes the peer for another user and sends nothing.
  Peer plain({"TPeerWnd", "Plain"});
  OtherUser fake;
  bus.SetPeerCredentials(&fake);
  EXPECT_EQ(bus.SendMessage(plain.Handle(), kTestEcho, 1, 1), 0);
  EXPECT_FALSE(bus.PostMessage(plain.Handle(), kTestPost));
  bus.SetPeerCredentials(nullptr);
  EXPECT_EQ(bus.SendMessage(plain.Handle(), kTestCalls), 0);
  EXPECT_EQ(bus.SendMessage(plain.Handle(), kTestPosts), 0);
}

TEST_F(IpcTest, MessageFramesRejectWhatIsNotAFrame) {
  const ipc::MessageFrame frame{ipc::MessageFrame::kPost, 77, 0x46D, -1, 1LL << 40};
  const QByteArray bytes = ipc::EncodeMessageFrame(frame);
  ASSERT_EQ(bytes.size(), ipc::kMessageFrameBytes);
  const auto back = ipc::DecodeMessageFrame(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, frame.kind);
  EXPECT_EQ(back->target, 77u);
  EXPECT_EQ(back->message, 0x46Du);
  EXPECT_EQ(back->wParam, -1);
  EXPECT_EQ(back->lParam, 1LL << 40);
  EXPECT_FALSE(ipc::DecodeMessageFrame(bytes.left(31)));
  QByteArray badKind = bytes;
  badKind[4] = 9;
  EXPECT_FALSE(ipc::DecodeMessageFrame(badKind));
  QByteArray badMagic = bytes;
  badMagic[0] = 'x';
  EXPECT_FALSE(ipc::DecodeMessageFrame(badMagic));
  EXPECT_EQ(ipc::DecodeReplyFrame(ipc::EncodeReplyFrame(-5)).value_or(0), -5);
  EXPECT_FALSE(ipc::DecodeWindowInfo("title=x\npid=12\n"));
  EXPECT_FALSE(ipc::DecodeWindowInfo("class=T\npid=-3\n"));
  const auto info = ipc::DecodeWindowInfo(ipc::EncodeWindowInfo({0, "TForm1", "Valmora\nsecond line", 12, 5}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "Valmora second line");
}

TEST_F(IpcTest, SharedBlocksArePrivateAndLastHolderRemovesThem) {
  const QByteArray name = ipc::SharedBlock::SystemName("TestBlock");
  EXPECT_TRUE(name.contains("-" + QByteArray::number(::geteuid()) + "-"));
  {
    ipc::SharedBlock first, second;
    QString error;
    ASSERT_TRUE(first.Open("TestBlock", 1026, &error)) << error.toStdString();
    EXPECT_TRUE(first.Created());
    ASSERT_TRUE(second.Open("TestBlock", 1026));
    EXPECT_FALSE(second.Created());
    std::memcpy(first.Data() + 513, "list", 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(second.Data() + 513), "list");
    EXPECT_EQ(second.Data()[0], 0);  // a new block is zero-filled

    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    first.Close();
    ASSERT_EQ(::stat(("/dev/shm" + name).constData(), &st), 0);  // the second still holds it
  }
  EXPECT_LT(::shm_open(name.constData(), O_RDWR, 0), 0);

  // A block of that name open to others is not used.
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::close(fd);
  ipc::SharedBlock block;
  QString error;
  EXPECT_FALSE(block.Open("TestBlock", 64, &error));
  EXPECT_FALSE(error.isEmpty());
  ::shm_unlink(name.constData());
}

TEST_F(IpcTest, InstanceLockIsHeldUntilReleased) {
  ipc::InstanceLock first, second;
  EXPECT_EQ(first.TryAcquire("valmora_test_mutex"), ipc::InstanceLock::Result::Acquired);
  EXPECT_EQ(second.TryAcquire("valmora_test_mutex"), ipc::InstanceLock::Result::HeldElsewhere);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.TryAcquire("valmora_test_mutex"), ipc::InstanceLock::Result::Acquired);
}

TEST_F(IpcTest, RuntimeFolderIsPrivateToTheUser) {
  const QString folder = ipc::RuntimeFolder();
  ASSERT_EQ(folder, runtime_.path() + "/valmora/");
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder left open to others is narrowed; a link in its place is refused.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  EXPECT_EQ(ipc::RuntimeFolder(), folder);
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), runtime_.path() + "/valmora"));
  QString error;
  EXPECT_TRUE(ipc::RuntimeFolder(&error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  ipc::MessageBus bus;
  EXPECT_EQ(bus.RegisterWindow("TOwn", "x", nullptr), 0u);
}

}  // namespace
