// A hidden database as the attach test needs it: started as "hidden <player handle> <file>", it
// shows the database window the player looks for and, inside the player's UM_HELLO, sends the
// player a UM_PING back, as any peer may send while the player's hello waits. UM_CLOSE ends it.
#include <QCoreApplication>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  ipc::MessageBus& bus = ipc::MessageBus::Instance();
  const QString title = QString::fromLatin1(kHiddenDatabaseTitle) + QString::fromLocal8Bit(argv[2]);
  const ipc::WindowHandle window = bus.RegisterWindow(kDatabaseWindowClass, title, [&](uint32_t m, int64_t w, int64_t) -> int64_t {
    if (m == UM_HELLO) {
      bus.SendMessage(static_cast<ipc::WindowHandle>(w), UM_PING, 0, 0);
      return 1;
    }
    if (m == UM_CLOSE) QCoreApplication::quit();
    return 0;
  });
  return window != 0 ? app.exec() : 1;
}
