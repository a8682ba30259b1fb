#pragma once
// Control of a running player from scripts (`valmora player`), both ends.
//
// The player's end: RemoteControlServer takes the UM_PLAYER_* messages of protocol.h, opens the
// sender's request block, refuses while the frame says the player cannot act now (starting,
// closing, loading a profile), and passes the request to a RemoteControlTarget, the main window's
// lists and sequencer. The answer goes back through the same block.
//
// The sender's end: one request to the player's window (found with ipc::FindStationPlayer),
// always with a timeout, so that a stopped or hung player makes the sender fail rather than wait.
// UI thread only.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "common/ipc/message_bus.h"

// One answer of the player: a result code of protocol.h (kRemoteDone, ...) and its text.
struct RemoteOutcome {
  int64_t result = 0;
  QString text;
};

// What a request asks of the player; the main window implements it over its lists and sequencer.
class RemoteControlTarget {
 public:
  virtual ~RemoteControlTarget() = default;
  virtual RemoteOutcome RemoteStatus() = 0;                             // one JSON object
  virtual RemoteOutcome RemoteTransport(int64_t action) = 0;            // kTransport*
  virtual RemoteOutcome RemoteLoad(const QString& path, bool append) = 0;
  virtual RemoteOutcome RemoteInsert(const QString& path, bool now) = 0;
  virtual RemoteOutcome RemoteSearch(int field, const QString& text) = 0;  // JSON lines
};

class RemoteControlServer {
 public:
  static bool IsRemoteMessage(uint32_t message);

  // Not owned; nullptr: requests are refused as "not ready".
  void SetTarget(RemoteControlTarget* target) { target_ = target; }
  // Carries out one message. `refusal` non-empty: the player cannot act now, the request is
  // answered with kRemoteRefused and that text. Returns the result code, 0 when there was no
  // request to answer (no block, or its sender gave up).
  int64_t Handle(uint32_t message, int64_t wParam, int64_t lParam, const QString& refusal);

 private:
  RemoteOutcome Dispatch(uint32_t message, int64_t lParam, const QString& text);
  RemoteControlTarget* target_ = nullptr;
  bool handling_ = false;  // a request whose handler lets events run does not take a second one
};

// --- the sender's end ------------------------------------------------------------------------

// How one request ended for its sender.
struct RemoteReply {
  enum class Status {
    Answered,  // `result` and `text` hold the player's answer
    NoAnswer,  // the player did not take the request within the timeout (stopped, hung, gone)
    Failed,    // the request could not be made (`text` says why)
  };
  Status status = Status::Failed;
  int64_t result = 0;
  QString text;
};

// Sends `message` with `lParam` and the text argument to the player's window and waits at most
// `timeoutMs` for it to be taken. A request the player has taken is waited for as long again
// before it counts as unanswered.
RemoteReply SendRemoteRequest(ipc::MessageBus& bus, ipc::WindowHandle window, uint32_t message, int64_t lParam,
                              const QString& text, int timeoutMs);
