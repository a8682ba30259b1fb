// A program that only answers messages (it never sends one itself) keeps no growing remains of
// the connections it has answered.
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ipc/message_bus.h"
#include "common/ipc/tests/ipc_test_messages.h"

namespace {

TEST(IpcAnswering, AnsweredConnectionsAreFreedFromTheEventLoop) {
  QTemporaryDir runtime;
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  {
    ipc::MessageBus bus;
    int answered = 0;
    const ipc::WindowHandle own = bus.RegisterWindow("TOwn", "Answers", [&](uint32_t message, int64_t, int64_t) -> int64_t {
      if (message == kTestNestedInner) ++answered;
      return 1;
    });
    ASSERT_NE(own, 0u);
    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + "/ipc_test_peer", {"TPeerWnd", "Asker"});
    ASSERT_TRUE(peer.waitForReadyRead(10000));
    const ipc::WindowHandle asker = peer.readLine().mid(6).trimmed().toUInt();
    ASSERT_NE(asker, 0u);

    // Each post makes the peer send one message here; this program answers them all from its
    // event loop and sends nothing meanwhile.
    constexpr int kMessages = 20;
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(bus.PostMessage(asker, kTestNested, own, i));
    // Waits for the peer's messages as they come (a generous bound, never a fixed pause).
    QElapsedTimer waited;
    waited.start();
    while (answered < kMessages && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(answered, kMessages);
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.RetiredNotifiers(), 0u);

    ::kill(static_cast<pid_t>(peer.processId()), SIGKILL);
    peer.waitForFinished(5000);
  }
  qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
