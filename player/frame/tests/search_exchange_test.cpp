// The search exchange between the player's side (SearchDatabaseClient) and the real Base program
// in its hidden role, in processes of their own: start, search, limits of the block, restart,
// reload, UM_CLOSE during a search, and a player that is killed, stopped or doubled. Every test
// has its own station and runtime folder. The waits are bounded by the protocol's own times
// (the 3000 ms ping with its 2 s timeout), never fixed sleeps.
#include <signal.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue_file.h"
#include "player/frame/search_database.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_search_exchange";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool ProcessAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Reaped or not: a zombie child of another process counts as gone.
bool ProcessGone(qint64 pid) {
  if (!ProcessAlive(pid)) return true;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return true;
  return status.readAll().contains("State:\tZ");
}

CatalogueRecord Record(const QByteArray& artist, const QByteArray& title, uint32_t ms = 61000) {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set(artist);
  r.title.Set(title);
  r.file.Set("/music/" + artist + " - " + title + ".mp3");
  r.duration = ms;
  return r;
}

// The test process as the player: a "TForm1" window answering UM_PING and passing UM_SEARCH on.
class SearchExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    bus_ = std::make_unique<ipc::MessageBus>();
    client_ = std::make_unique<SearchDatabaseClient>(*bus_);
    client_->SetProgramName(QStringLiteral(VALMORA_BASE_PROGRAM));
    window_ = bus_->RegisterWindow(kPlayerWindowClass, "Valmora test", [this](uint32_t m, int64_t w, int64_t l) -> int64_t {
      if (m == UM_PING) {
        if (onPing_) onPing_();
        return kPlayerPingAnswer;
      }
      if (m == UM_SEARCH) {
        const int64_t result = client_->OnSearchAnswer(w, l);
        if (onAnswer_) onAnswer_();
        return result;
      }
      return 0;
    });
    ASSERT_NE(window_, 0u);
    client_->SetPlayerWindow(window_);
  }
  void TearDown() override {
    client_.reset();
    bus_.reset();
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }

  QString WriteBase(const QString& name, const std::vector<CatalogueRecord>& records) {
    const QString path = station_.Path("Database/" + name);
    QDir().mkpath(station_.Path("Database"));
    EXPECT_TRUE(WriteCatalogueFile(path, records));
    return path;
  }
  bool StartAndAttach(const QString& base) {
    client_->Start(base);
    return WaitUntil([&] { return client_->Attached() || !client_->Starting(); }, 8000) && client_->Attached();
  }
  int DatabaseWindows() {
    int n = 0;
    for (const ipc::WindowInfo& info : bus_->EnumerateWindows()) n += info.className == kDatabaseWindowClass;
    return n;
  }

  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  std::unique_ptr<ipc::MessageBus> bus_;
  std::unique_ptr<SearchDatabaseClient> client_;
  ipc::WindowHandle window_ = 0;
  std::function<void()> onAnswer_;
  std::function<void()> onPing_;
};

TEST(SearchRequest, TextIsCutToThirtyBytesOnACharacterBoundary) {
  const QByteArray ascii = SearchDatabaseClient::RequestBytes(QString(40, QLatin1Char('x')));
  EXPECT_EQ(ascii.size(), 31);
  EXPECT_EQ(static_cast<unsigned char>(ascii[0]), 30);
  // "ж" is two bytes in UTF-8: fifteen fit, the sixteenth would end inside a character.
  const QByteArray cyrillic = SearchDatabaseClient::RequestBytes(QString(20, QChar(0x436)));
  EXPECT_EQ(static_cast<unsigned char>(cyrillic[0]), 30);
  const QByteArray odd = SearchDatabaseClient::RequestBytes(QStringLiteral("a") + QString(20, QChar(0x436)));
  EXPECT_EQ(static_cast<unsigned char>(odd[0]), 29);
  EXPECT_EQ(QString::fromUtf8(odd.mid(1)), QStringLiteral("a") + QString(14, QChar(0x436)));
}

TEST(SearchRequest, ResultSlotIsReadWithinItsFields) {
  // Length bytes that claim more than their fields hold, and no zero bytes anywhere.
  unsigned char slot[kSearchSlotBytes];
  std::memset(slot, 'A', sizeof slot);
  slot[0] = 255;
  slot[31] = 200;
  slot[160] = 255;
  const SearchResult r = SearchDatabaseClient::ReadResult(slot);
  EXPECT_EQ(r.title, QString(30, QLatin1Char('A')));
  EXPECT_EQ(r.artist, QString(30, QLatin1Char('A')));
  EXPECT_EQ(r.file.size(), 255);
}

TEST_F(SearchExchangeTest, SearchesTheHiddenDatabaseAndTakesOnlyAnswersToItsRequests) {
  const QByteArray longArtist(30, 'Q');
  const QString base = WriteBase("base.dfs", {Record("ABBA", "Waterloo", 165000), Record("Abba", "SOS"),
                                              Record("Beatles", "Help"), Record(longArtist, "Long")});
  ASSERT_TRUE(StartAndAttach(base));
  EXPECT_EQ(DatabaseWindows(), 1);

  ASSERT_TRUE(client_->Search(1, QStringLiteral("abba")));  // field 1: artist
  ASSERT_EQ(client_->Results().size(), 2);
  EXPECT_EQ(client_->Results()[0].title, QStringLiteral("Waterloo"));
  EXPECT_EQ(client_->Results()[0].durationMs, 165000u);
  EXPECT_EQ(client_->Results()[0].file, QStringLiteral("/music/ABBA - Waterloo.mp3"));
  EXPECT_FALSE(client_->Truncated());

  // A text of 40 characters is searched as its first 30.
  ASSERT_TRUE(client_->Search(1, QString(40, QLatin1Char('q'))));
  ASSERT_EQ(client_->Results().size(), 1);
  EXPECT_EQ(client_->Results()[0].title, QStringLiteral("Long"));

  // A script's search (not shown in the find list) announces nothing.
  int announced = 0;
  const QMetaObject::Connection counting =
      QObject::connect(client_.get(), &SearchDatabaseClient::resultsChanged, [&] { ++announced; });
  ASSERT_TRUE(client_->Search(1, QStringLiteral("abba"), false));
  EXPECT_EQ(client_->Results().size(), 2);
  EXPECT_EQ(announced, 0);
  ASSERT_TRUE(client_->Search(1, QStringLiteral("abba")));
  EXPECT_EQ(announced, 1);
  QObject::disconnect(counting);

  // No hits clear the results; a field outside 0..7 is not sent.
  ASSERT_TRUE(client_->Search(0, QStringLiteral("nothing like this")));
  EXPECT_TRUE(client_->Results().isEmpty());
  EXPECT_FALSE(client_->Search(8, QStringLiteral("a")));

  // An answer that arrives without an outstanding request does not read the block.
  EXPECT_EQ(client_->OnSearchAnswer(3, 0), 0);
  EXPECT_TRUE(client_->Results().isEmpty());
}

TEST_F(SearchExchangeTest, MoreHitsThanSlotsSendTheFirstFifteenThousand) {
  std::vector<CatalogueRecord> records;
  for (int i = 0; i < kSearchResultSlots + 20; ++i) records.push_back(Record("Same", "T" + QByteArray::number(i)));
  ASSERT_TRUE(StartAndAttach(WriteBase("big.dfs", records)));
  ASSERT_TRUE(client_->Search(1, QStringLiteral("same")));
  EXPECT_EQ(client_->Results().size(), kSearchResultSlots);
  EXPECT_EQ(client_->TotalHits(), kSearchResultSlots + 20);
  EXPECT_TRUE(client_->Truncated());
  EXPECT_EQ(client_->Results().last().title, QStringLiteral("T14999"));
}

TEST_F(SearchExchangeTest, RestartClosesTheOldDatabaseAndReloadsAChangedFile) {
  const QString base = WriteBase("base.dfs", {Record("One", "First")});
  ASSERT_TRUE(StartAndAttach(base));
  const qint64 firstPid = client_->DatabasePid();
  ASSERT_TRUE(StartAndAttach(base));
  EXPECT_NE(client_->DatabasePid(), firstPid);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(firstPid); }, 5000));
  EXPECT_EQ(DatabaseWindows(), 1);

  // The file is saved anew (by a visible Base): the next search sees the new catalogue.
  WriteBase("base.dfs", {Record("One", "First"), Record("One", "Second"), Record("Two", "Third")});
  ASSERT_TRUE(client_->Search(1, QStringLiteral("one")));
  EXPECT_EQ(client_->Results().size(), 2);
}

TEST_F(SearchExchangeTest, CloseDuringASearchWaitsForItAndEndsTheDatabase) {
  ASSERT_TRUE(StartAndAttach(WriteBase("base.dfs", {Record("ABBA", "Waterloo")})));
  const qint64 pid = client_->DatabasePid();
  const ipc::WindowHandle database = client_->DatabaseWindow();
  int64_t closeResult = -1;
  onAnswer_ = [&] {
    // Inside the database's answer, which it sends while still in its search.
    closeResult = bus_->SendMessage(database, UM_CLOSE, 0, 0);
    onAnswer_ = nullptr;
  };
  ASSERT_TRUE(client_->Search(1, QStringLiteral("abba")));
  EXPECT_EQ(closeResult, 0);
  EXPECT_EQ(client_->Results().size(), 1);
  EXPECT_FALSE(bus_->IsWindow(database));  // unregistered at once: a new poll cannot find it
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }, 5000));
  // A search to the database that has gone finds nothing and detaches the find tab.
  bool detached = false;
  QObject::connect(client_.get(), &SearchDatabaseClient::attachedChanged, [&](bool attached) { detached = !attached; });
  EXPECT_FALSE(client_->Search(1, QStringLiteral("abba")));
  EXPECT_TRUE(client_->Results().isEmpty());
  EXPECT_TRUE(detached);
  EXPECT_FALSE(client_->Attached());
}

// A message the player handles while its hello to the new database waits (a status asked by a
// script) sees a database that is still starting, never one that is not running.
TEST_F(SearchExchangeTest, WhileTheHelloIsSentTheDatabaseReadsAsStarting) {
  client_->SetProgramName(QStringLiteral(VALMORA_HELLO_ECHO_DATABASE));
  QList<bool> startingOrAttached;
  onPing_ = [&] { startingOrAttached << (client_->Starting() || client_->Attached()); };
  ASSERT_TRUE(StartAndAttach(WriteBase("base.dfs", {})));
  EXPECT_EQ(startingOrAttached, QList<bool>{true});
  client_->Close();
}

TEST_F(SearchExchangeTest, MissingProgramReportsThatTheDatabaseDidNotStart) {
  client_->SetProgramName(station_.Path("no-such-program"));
  client_->Start(WriteBase("base.dfs", {}));
  EXPECT_FALSE(client_->Attached());
  ASSERT_FALSE(messages_.messages.isEmpty());
  EXPECT_EQ(messages_.messages.last().text,
            QStringLiteral("Ошибка: база не запущена! Функция поиска в базе будет недоступна."));
}

// A player in a process of its own (search_player_stub).
class StubPlayer {
 public:
  StubPlayer(const QString& base) {
    process_.start(QStringLiteral(VALMORA_SEARCH_PLAYER_STUB), {base, QStringLiteral(VALMORA_BASE_PROGRAM)});
    const QByteArray line = Line("attached ");
    databasePid_ = line.mid(9).trimmed().toLongLong();
  }
  ~StubPlayer() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
    process_.kill();
    process_.waitForFinished(5000);
  }
  qint64 DatabasePid() const { return databasePid_; }
  qint64 Pid() const { return process_.processId(); }
  void Send(const QByteArray& command) { process_.write(command + "\n"); }
  QByteArray Command(const QByteArray& command, const QByteArray& answerPrefix) {
    Send(command);
    return Line(answerPrefix);
  }
  void Kill() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  QByteArray Line(const QByteArray& prefix) {
    for (;;) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith(prefix)) return line;
      }
      if (!process_.waitForReadyRead(10000)) return QByteArray();
    }
  }

 private:
  QProcess process_;
  qint64 databasePid_ = 0;
};

TEST_F(SearchExchangeTest, HiddenDatabaseEndsWithAKilledOrStoppedPlayer) {
  const QString base = WriteBase("base.dfs", {Record("ABBA", "Waterloo")});
  StubPlayer killed(base);
  StubPlayer stopped(base);
  ASSERT_TRUE(ProcessAlive(killed.DatabasePid()));
  ASSERT_TRUE(ProcessAlive(stopped.DatabasePid()));
  killed.Kill();
  ::kill(static_cast<pid_t>(stopped.Pid()), SIGSTOP);
  // Killed: it dies with its parent. Stopped: the next ping (3 s) is not answered within 2 s.
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(killed.DatabasePid()); }, 4000));
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(stopped.DatabasePid()); }, 9000));
}

TEST_F(SearchExchangeTest, TwoPlayersSearchTheirOwnDatabasesAtTheSameTime) {
  StubPlayer first(WriteBase("first.dfs", {Record("Artist", "FirstBase")}));
  StubPlayer second(WriteBase("second.dfs", {Record("Artist", "SecondBase")}));
  ASSERT_NE(first.DatabasePid(), 0);
  ASSERT_NE(second.DatabasePid(), 0);
  EXPECT_EQ(first.Command("search 1 artist", "results"), "results 1 FirstBase");
  // Both search in loops at once; a shared block would mix their answers.
  first.Send("loop 1 artist FirstBase 300");
  second.Send("loop 1 artist SecondBase 300");
  EXPECT_EQ(first.Line("loop"), "loop ok");
  EXPECT_EQ(second.Line("loop"), "loop ok");
}

}  // namespace
