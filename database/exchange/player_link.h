#pragma once
// Base's side of the exchange with the player: the window's registration in the message layer
// (class "TBase_main_window"; in the hidden search role titled "DatabaseWindow" + the player's
// handle), the first load of the base, and the messages UM_HELLO, UM_SEARCH, UM_CLOSE, UM_SHOW
// and UM_HIDE; in the hidden role the 3000 ms ping of the player; the export of rows to the
// player ("Temp/DBTemp.m3u", then UM_LOAD_TEMP_LIST 1).
//
// Rules kept here:
// - the base is loaded once, right after the window has registered; a hello whose command-line
//   file differs from the open one loads that file;
// - the hidden role reloads its base when the file's modification time or size changes, so a
//   catalogue saved by a visible Base is searched at once;
// - a request gets the first 15000 hits; when there are more, the answer's lParam carries the
//   number of hits (0 otherwise);
// - the hidden role closes when the ping is not answered with the player's answer within 2 s,
//   or when a newer hidden database of the same player has registered;
// - UM_CLOSE unregisters the window at once (a player looking for its new database never finds
//   the closing one), but the close itself waits while a search or another catalogue operation
//   is running.
// UI thread only.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "common/ipc/message_bus.h"
#include "common/ipc/shared_block.h"
#include "database/exchange/base_command_line.h"

class Catalogue;

class PlayerLink : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPingIntervalMs = 3000;
  static constexpr int kPingTimeoutMs = 2000;
  static constexpr int kCloseRetryMs = 50;

  PlayerLink(Catalogue& catalogue, const BaseCommandLine& commandLine, ipc::MessageBus& bus, QObject* parent = nullptr);
  ~PlayerLink() override;

  // Registers the window (`visibleTitle` outside the hidden role) and loads the command line's
  // base. False when the message layer could not be used (Base still works, but no player
  // reaches it).
  bool Start(const QString& visibleTitle);
  // The visible window's title changed.
  void SetVisibleTitle(const QString& title);

  const BaseCommandLine& CommandLine() const { return commandLine_; }
  ipc::WindowHandle Window() const { return window_; }
  ipc::WindowHandle PlayerWindow() const { return player_; }
  bool SearchBlockOpen() const { return block_.IsOpen(); }
  bool Closing() const { return closing_; }

  // "В плеер": writes the selected rows (all when none is selected) to "Temp/DBTemp.m3u" and,
  // once the file is written, sends UM_LOAD_TEMP_LIST 1 to the known player. False (error in
  // `error`) when the file could not be written; then nothing is sent.
  bool ExportToPlayer(QString* error = nullptr);
  static QString ExportPath();

  int64_t HandleMessage(uint32_t message, int64_t wParam, int64_t lParam);
  // One ping of the hidden role (the timer's tick; public for tests).
  void PingTick();

 signals:
  void showRequested();
  void hideRequested();
  // The window is to close: UM_CLOSE, or the player is gone (hidden role).
  void closeRequested();

 private:
  void Hello(ipc::WindowHandle player);
  void AnswerSearch(int field);
  void LoadBase(const QString& path);
  void ReloadIfChanged();
  bool NewerDatabaseRegistered() const;
  void BeginClose();
  void FinishClose();
  QString HiddenTitle() const;

  Catalogue& catalogue_;
  BaseCommandLine commandLine_;
  ipc::MessageBus& bus_;
  ipc::WindowHandle window_ = 0;
  int64_t registeredUs_ = 0;
  ipc::WindowHandle player_ = 0;
  ipc::SharedBlock block_;
  QTimer pingTimer_;
  QDateTime loadedModified_;
  qint64 loadedSize_ = -1;
  bool searching_ = false;
  bool closing_ = false;
  bool closed_ = false;
};
