#pragma once
// "Плейлист → Создать..." (Ctrl+G): makes sure the playlist generator runs for this player. A
// generator window that answers UM_PING with the generator's answer has come to the front by
// that ping and is greeted; the pings and the greeting do not wait on the UI thread (a generator
// that hangs would hold the player's timers for the message layer's timeout), their answers come
// from the event loop with the same timeout and meaning; otherwise "Weaver" is started beside the player with the database
// file as its one argument, and every 100 ms, up to 50 times, a window of class "TWeaverWnd" is
// looked for while the event loop keeps running (the air goes on). The window found is sent
// UM_HELLO with the player's handle and 23; when none appears, "Ошибка: генератор не запущен!"
// is shown (caption "Valmora"). UI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "common/ipc/message_bus.h"

class GeneratorStarter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 100;
  static constexpr int kPollTries = 50;
  // Starts `program` with `arguments`; false with the reason in `error`.
  using Launcher = std::function<bool(const QString& program, const QStringList& arguments, QString* error)>;

  explicit GeneratorStarter(ipc::MessageBus& bus, QObject* parent = nullptr);

  void SetPlayerWindow(ipc::WindowHandle window) { player_ = window; }
  // The program started: "Weaver" beside the player unless told otherwise (tests).
  void SetProgramName(const QString& name) { programName_ = name; }
  // Replaces the start of the program (tests); the default starts it as an independent process.
  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  // The language text of the "not started" message.
  void SetNotStartedText(const QString& text) { notStartedText_ = text; }

  // The menu command. A second command while a ping is answered or a start is waited for does nothing.
  void Start(const QString& databaseFile);
  bool Starting() const { return pinging_ || timer_.isActive(); }
  // The generator window greeted last (0 before).
  ipc::WindowHandle GeneratorWindow() const { return generator_; }
  // One poll of the wait (the timer's tick; tests call it in simulated time).
  void PollTick();

 signals:
  // The generator was found and greeted (true), or did not appear (false).
  void finished(bool found);

 private:
  // Pings the next window of `candidates_`; when none is left, starts the program.
  void PingNext();
  void Launch();
  void Greet(ipc::WindowHandle window);
  void NotStarted();

  ipc::MessageBus& bus_;
  ipc::WindowHandle player_ = 0;
  ipc::WindowHandle generator_ = 0;
  QString programName_ = QStringLiteral("Weaver");
  QString notStartedText_ = QStringLiteral("Ошибка: генератор не запущен!");
  Launcher launcher_;
  QTimer timer_;
  int pollsLeft_ = 0;
  bool pinging_ = false;
  QList<ipc::WindowHandle> candidates_;
  QString databaseFile_;
};
