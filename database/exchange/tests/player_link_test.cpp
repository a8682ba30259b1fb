// Base's side of the exchange in one process: the command line, the hidden role's registration,
// a hello that names another file, closing when a newer hidden database of the same player has
// registered or the player does not answer, and UM_CLOSE waiting for a catalogue operation.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/catalogue_file.h"
#include "database/exchange/base_command_line.h"
#include "database/exchange/player_link.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_database_exchange";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(BaseCommandLine, RolesHandlesAndFiles) {
  const struct {
    QStringList args;
    BaseCommandLine::Role role;
    uint32_t handle;
    QString file;
  } cases[] = {
      {{"hidden", "123", "/st/Base.dfs"}, BaseCommandLine::Role::Hidden, 123, "/st/Base.dfs"},
      {{"fromplayer", "77", "b.dfs"}, BaseCommandLine::Role::FromPlayer, 77, "b.dfs"},
      {{"hidden", "12abc", "x.dfs"}, BaseCommandLine::Role::Hidden, 0, "x.dfs"},  // not a number: 0
      {{"/music/Base.dfs"}, BaseCommandLine::Role::Operator, 0, "/music/Base.dfs"},
      {{}, BaseCommandLine::Role::Operator, 0, ""},
      {{"Hidden", "1", "x"}, BaseCommandLine::Role::Operator, 0, "Hidden"},  // verbs compare with case
  };
  for (const auto& c : cases) {
    const BaseCommandLine line = ParseBaseCommandLine(c.args);
    EXPECT_EQ(line.role, c.role) << c.args.join(' ').toStdString();
    EXPECT_EQ(line.playerWindow, c.handle);
    EXPECT_EQ(line.baseFile, c.file);
  }
}

class PlayerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    playerBus_ = std::make_unique<ipc::MessageBus>();
    player_ = playerBus_->RegisterWindow(kPlayerWindowClass, "Valmora", [this](uint32_t m, int64_t, int64_t) -> int64_t {
      return m == UM_PING && answerPings_ ? kPlayerPingAnswer : 0;
    });
    QDir().mkpath(station_.Path("Database"));
    CatalogueRecord r;
    r.Clear();
    r.title.Set("One");
    ASSERT_TRUE(WriteCatalogueFile(station_.Path("Database/a.dfs"), {r}));
    ASSERT_TRUE(WriteCatalogueFile(station_.Path("Database/b.dfs"), {r, r}));
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime_); }

  // One bus for the player's window and the databases: a bus calls its own windows directly,
  // so the exchange runs within this thread.
  struct Hidden {
    Hidden(ipc::MessageBus& bus, uint32_t player, const QString& file)
        : link(catalogue, ParseBaseCommandLine({"hidden", QString::number(player), file}), bus) {
      QObject::connect(&link, &PlayerLink::closeRequested, [this] { closed = true; });
    }
    Catalogue catalogue;
    PlayerLink link;
    bool closed = false;
  };

  testsupport::TempStation station_;
  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  std::unique_ptr<ipc::MessageBus> playerBus_;
  ipc::WindowHandle player_ = 0;
  bool answerPings_ = true;
};

TEST_F(PlayerLinkTest, HiddenRoleRegistersUnderThePlayersHandleAndLoadsOnce) {
  Hidden db(*playerBus_, player_, station_.Path("Database/a.dfs"));
  ASSERT_TRUE(db.link.Start("Music base"));
  EXPECT_EQ(db.catalogue.Count(), 1);
  const QString title = QStringLiteral("DatabaseWindow") + QString::number(player_);
  EXPECT_EQ(playerBus_->FindWindow(kDatabaseWindowClass, title), db.link.Window());
  // A hello with the wrong lParam is ignored; the right one maps the player's block.
  playerBus_->SendMessage(db.link.Window(), UM_HELLO, player_, kHelloGenerator);
  EXPECT_FALSE(db.link.SearchBlockOpen());
  playerBus_->SendMessage(db.link.Window(), UM_HELLO, player_, kHelloDatabase);
  EXPECT_TRUE(db.link.SearchBlockOpen());
  db.link.PingTick();
  EXPECT_FALSE(db.closed);
  // Another base open than the command line's: the hello loads the command line's again.
  db.catalogue.Load(station_.Path("Database/b.dfs"));
  ASSERT_EQ(db.catalogue.Count(), 2);
  playerBus_->SendMessage(db.link.Window(), UM_HELLO, player_, kHelloDatabase);
  EXPECT_EQ(db.catalogue.Count(), 1);
}

TEST_F(PlayerLinkTest, ClosesWhenThePlayerStopsAnsweringOrANewerDatabaseRegisters) {
  Hidden older(*playerBus_, player_, station_.Path("Database/a.dfs"));
  ASSERT_TRUE(older.link.Start("Music base"));
  Hidden newer(*playerBus_, player_, station_.Path("Database/a.dfs"));
  ASSERT_TRUE(newer.link.Start("Music base"));
  newer.link.PingTick();
  EXPECT_FALSE(newer.closed);
  older.link.PingTick();
  EXPECT_TRUE(older.closed);
  // Closing unregisters at once: the player finds only the newer one.
  const QString title = QStringLiteral("DatabaseWindow") + QString::number(player_);
  EXPECT_EQ(playerBus_->FindWindow(kDatabaseWindowClass, title), newer.link.Window());

  answerPings_ = false;
  newer.link.PingTick();
  EXPECT_TRUE(newer.closed);
}

TEST_F(PlayerLinkTest, CloseWaitsForARunningCatalogueOperation) {
  Hidden db(*playerBus_, player_, station_.Path("Database/a.dfs"));
  ASSERT_TRUE(db.link.Start("Music base"));
  const ipc::WindowHandle window = db.link.Window();
  ASSERT_TRUE(db.catalogue.Hold());  // as the statistics worker or a scan holds it
  playerBus_->SendMessage(window, UM_CLOSE, 0, 0);
  EXPECT_FALSE(playerBus_->IsWindow(window));
  EXPECT_TRUE(db.link.Closing());
  QCoreApplication::processEvents();
  EXPECT_FALSE(db.closed);
  db.catalogue.Release();
  EXPECT_TRUE(WaitUntil([&] { return db.closed; }, 2000));
}

}  // namespace
