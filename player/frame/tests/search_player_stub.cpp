// A player as the search tests need it in a process of its own: its main window ("TForm1")
// answers UM_PING and takes the database's answers; it starts the hidden database for the base
// named in argv[1] and prints "attached <database pid>" (or "not attached"). Commands on stdin:
//   search <field> <text>                  prints "results <count> <first title>"
//   loop <field> <text> <title> <times>    searches repeatedly; "loop ok" when every answer's
//                                          first title was <title>, else "loop bad"
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "player/frame/search_database.h"

namespace {

void Print(const QByteArray& line) {
  std::fputs((line + "\n").constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  ipc::MessageBus& bus = ipc::MessageBus::Instance();
  SearchDatabaseClient client(bus);
  client.SetProgramName(QString::fromLocal8Bit(argv[2]));
  const ipc::WindowHandle window = bus.RegisterWindow(kPlayerWindowClass, "Valmora stub", [&](uint32_t m, int64_t w, int64_t l) -> int64_t {
    if (m == UM_PING) return kPlayerPingAnswer;
    if (m == UM_SEARCH) return client.OnSearchAnswer(w, l);
    return 0;
  });
  client.SetPlayerWindow(window);
  QObject::connect(&client, &SearchDatabaseClient::attachedChanged, [&](bool attached) {
    Print(attached ? "attached " + QByteArray::number(client.DatabasePid()) : QByteArray("not attached"));
  });
  client.Start(QString::fromLocal8Bit(argv[1]));

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, stdin)) {
      QCoreApplication::quit();
      return;
    }
    const QList<QByteArray> words = QByteArray(buffer).trimmed().split(' ');
    const auto firstTitle = [&] { return client.Results().isEmpty() ? QByteArray("-") : client.Results()[0].title.toUtf8(); };
    if (words.value(0) == "search" && words.size() >= 3) {
      client.Search(words[1].toInt(), QString::fromUtf8(words[2]));
      Print("results " + QByteArray::number(client.Results().size()) + " " + firstTitle());
    } else if (words.value(0) == "loop" && words.size() >= 5) {
      bool ok = true;
      for (int i = 0; i < words[4].toInt(); ++i) {
        ok = client.Search(words[1].toInt(), QString::fromUtf8(words[2])) && firstTitle() == words[3] && ok;
        QCoreApplication::processEvents();
      }
      Print(ok ? "loop ok" : "loop bad");
    }
  });
  return app.exec();
}
