/*
 * Carries requests between processes through a shared request block, with both ends here.
 * SendRemoteRequest creates the block and sends its number as the message's first parameter;
 * Handle attaches to that number, takes the request, and writes the outcome back into the block.
 * Dispatch checks the parameters before it calls the target.
 */
#include "player/frame/remote_control.h"

#include <QElapsedTimer>
#include <QThread>

#include "common/ipc/protocol.h"
#include "common/ipc/request_block.h"

bool RemoteControlServer::IsRemoteMessage(uint32_t message) {
  return message >= UM_PLAYER_STATUS && message <= UM_PLAYER_SEARCH;
}

int64_t RemoteControlServer::Handle(uint32_t message, int64_t wParam, int64_t lParam, const QString& refusal) {
  ipc::RequestBlock block;
  // A block that cannot be attached or taken gets no answer, and the target is not called.
  if (!block.Attach(wParam) || !block.Take()) return 0;
  RemoteOutcome outcome;
  if (!refusal.isEmpty()) {
    outcome = {kRemoteRefused, refusal};
  } else if (!target_) {
    outcome = {kRemoteRefused, QStringLiteral("the player is starting")};
  } else if (handling_) {
    // The flag is set only while Dispatch runs, so this refuses a request that arrives inside
    // another one, as can happen if the target lets events run.
    outcome = {kRemoteRefused, QStringLiteral("the player is busy with another request")};
  } else {
    handling_ = true;
    outcome = Dispatch(message, lParam, QString::fromUtf8(block.RequestText()));
    handling_ = false;
  }
  block.Answer(outcome.result, outcome.text.toUtf8());
  return outcome.result;
}

RemoteOutcome RemoteControlServer::Dispatch(uint32_t message, int64_t lParam, const QString& text) {
  switch (message) {
    case UM_PLAYER_STATUS:
      return target_->RemoteStatus();
    case UM_PLAYER_TRANSPORT:
      if (lParam < kTransportPlay || lParam > kTransportPrevious) break;
      return target_->RemoteTransport(lParam);
    case UM_PLAYER_LOAD:
      if ((lParam != 0 && lParam != 1) || text.isEmpty()) break;
      return target_->RemoteLoad(text, lParam == 1);
    case UM_PLAYER_INSERT:
      if ((lParam != 0 && lParam != 1) || text.isEmpty()) break;
      return target_->RemoteInsert(text, lParam == 1);
    case UM_PLAYER_SEARCH:
      if (lParam < 0 || lParam > 7) break;
      return target_->RemoteSearch(static_cast<int>(lParam), text);
    default:
      break;
  }
  // Known messages with a parameter out of range or a required text missing also end here, for
  // instance a search with lParam 8.
  return {kRemoteBadRequest, QStringLiteral("unknown request")};
}

RemoteReply SendRemoteRequest(ipc::MessageBus& bus, ipc::WindowHandle window, uint32_t message, int64_t lParam,
                              const QString& text, int timeoutMs) {
  RemoteReply reply;
  ipc::RequestBlock block;
  QString error;
  if (!block.Create(text.toUtf8(), &error)) {
    reply.text = error;
    return reply;
  }
  bus.SendMessage(window, message, block.Number(), lParam, timeoutMs);
  // The answer is read from the block, not from the send: a send that timed out may still have
  // been taken by a player that is working on it.
  if (block.CurrentState() != ipc::RequestBlock::State::Answered && !block.Abandon()) {
    // Reached when the request was neither answered nor could be withdrawn. The wait gets a fresh
    // timeoutMs, so with 5000 the whole call can block for about 10 seconds.
    QElapsedTimer taken;
    taken.start();
    while (block.CurrentState() != ipc::RequestBlock::State::Answered && taken.elapsed() < timeoutMs)
      QThread::msleep(10);
  }
  if (block.CurrentState() != ipc::RequestBlock::State::Answered) {
    reply.status = RemoteReply::Status::NoAnswer;
    return reply;
  }
  reply.status = RemoteReply::Status::Answered;
  reply.result = block.Result();
  reply.text = QString::fromUtf8(block.AnswerText());
  return reply;
}
