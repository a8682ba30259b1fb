#include "player/frame/program_entry.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <cstdio>

#include "common/ipc/instance_lock.h"
#include "common/ipc/station_instance.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/util/codepage.h"
#include "player/frame/command_line_block.h"
#include "player/frame/player_frame.h"
#include "player/frame/session_end.h"
#include "ui/message_box_reporter.h"
#include "ui/program_look.h"

namespace {

// The splash: a borderless picture centred on the desktop.
std::unique_ptr<QSplashScreen> ShowSplash() {
  QPixmap picture(360, 160);
  picture.fill(QColor(0x20, 0x2a, 0x38));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(28);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Valmora"));
  painter.end();
  auto splash = std::make_unique<QSplashScreen>(picture);
  splash->show();
  QCoreApplication::processEvents();
  return splash;
}

// Message boxes need someone to answer them: on a screen the player's messages are boxes; with
// no screen (the offscreen and minimal platforms, which the tests of the running player use)
// a modal box would wait for ever, so they go to stderr. The splash is shown on a screen only.
bool OnScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

int PlayerProgramEntry(int argc, char** argv, const MainWindowFactory& createMainWindow) {
  QApplication app(argc, argv);
  // The name only: a display name would be appended to every window caption by the desktop.
  QApplication::setApplicationName(QStringLiteral("Valmora"));
  // The window goes to the tray rather than closing; only the closing steps end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  codepage::Initialise(ProgramFolder());
  ApplyProgramLook();
  MessageBoxReporter reporter;
  const bool onScreen = OnScreen();
  if (onScreen) SetMessageReporter(&reporter);
  struct ReporterScope {
    bool installed;
    ~ReporterScope() {
      if (installed) SetMessageReporter(nullptr);
    }
  } reporterScope{onScreen};

  auto block = std::make_unique<CommandLineBlock>();
  QString error;
  if (!block->Open(&error)) qWarning("player: no command-line block: %s", qPrintable(error));
  const PlayerStartupSettings startup = ReadPlayerIni();
  const QStringList args = QCoreApplication::arguments();
  const QString argument1 = args.value(1), argument2 = args.value(2);

  // One player per station folder: a player of another station is another instance.
  ipc::InstanceLock lock;
  const ipc::InstanceLock::Result instance =
      startup.noCopy ? lock.TryAcquire(ipc::PlayerInstanceLockName(ProgramFolder()), &error)
                     : ipc::InstanceLock::Result::Acquired;
  // A lock that cannot be taken says nothing about another player: starting anyway could put
  // two players on one station's air, and the second start would find neither.
  if (instance == ipc::InstanceLock::Result::Failed) {
    ReportMessage(MessageKind::Error, QStringLiteral("Player: Error"),
                  QStringLiteral("The player cannot make sure it runs only once, so it does not start: ") + error);
    return 1;
  }
  if (instance == ipc::InstanceLock::Result::HeldElsewhere) {
    const HandOverResult result =
        HandOverToRunningPlayer(ipc::MessageBus::Instance(), *block, argument1, argument2, 5000, ProgramFolder());
    if (result == HandOverResult::ArgumentTooLong)
      std::fprintf(stderr, "player: an argument longer than 512 bytes cannot be handed to the running player\n");
    return 0;
  }

  // No splash without a screen: nobody sees it, and it would only take the tests' time.
  std::unique_ptr<QSplashScreen> splash = onScreen ? ShowSplash() : nullptr;
  PlayerFrame frame(startup);
  frame.SetCommandLineBlock(block.get());
  frame.ReadMainWindowSettings(QLocale::system().name());
  std::unique_ptr<QWidget> window = createMainWindow(frame);
  reporter.SetOwner(window.get());
  // A window that does not carry out the frame's requests yet still gets the single instance,
  // the closing rules and the default profile loaded and saved back with its values.
  frame.AttachHost(dynamic_cast<PlayerFrameHost*>(window.get()), window.get());
  SessionEndWatcher sessionEnd;
  QObject::connect(&sessionEnd, &SessionEndWatcher::ending, &frame, &PlayerFrame::EndSession);
  QObject::connect(&frame, &PlayerFrame::mainWindowClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  if (splash) splash->close();
  splash.reset();
  window->show();
  frame.OnFirstShow(argument1, argument2);
  const int code = QApplication::exec();
  window.reset();
  frame.OnDestroyed();
  return code;
}
