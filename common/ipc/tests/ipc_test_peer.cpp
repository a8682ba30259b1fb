// A second program for the message-layer tests: registers one window and answers the test
// messages below. Prints "ready <handle>" once registered and "refused" for each refused peer.
//   ipc_test_peer [--other-user] CLASS TITLE
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>

#include "common/ipc/message_bus.h"
#include "common/ipc/peer_credentials.h"
#include "common/ipc/tests/ipc_test_messages.h"

namespace {

// Claims that every peer is another user.
class OtherUser : public ipc::PeerCredentials {
 public:
  std::optional<uid_t> PeerUser(int) const override { return ::geteuid() + 1; }
};

void Say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool otherUser = args.removeAll("--other-user") > 0;
  if (args.size() != 2) return 2;

  ipc::MessageBus& bus = ipc::MessageBus::Instance();
  OtherUser fake;
  if (otherUser) bus.SetPeerCredentials(&fake);
  QObject::connect(&bus, &ipc::MessageBus::peerRefused, [] { Say("refused"); });

  int64_t calls = 0, posts = 0;
  const ipc::WindowHandle window = bus.RegisterWindow(args[0], args[1], [&](uint32_t message, int64_t w, int64_t l) -> int64_t {
    switch (message) {
      case kTestEcho:
        ++calls;
        return w + l;
      case kTestNested: {
        const int64_t answer = bus.SendMessage(static_cast<ipc::WindowHandle>(w), kTestNestedInner, l);
        Say("nested " + QByteArray::number(answer));
        return answer + 1;
      }
      case kTestCalls:
        return calls;
      case kTestPost:
        ++posts;
        return 0;
      case kTestPosts:
        return posts;
      case kTestQuit:
        QCoreApplication::quit();
        return 1;
    }
    return 0;
  });
  if (window == 0) return 1;
  Say("ready " + QByteArray::number(window));
  return app.exec();
}
