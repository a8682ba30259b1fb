// The player's end of `valmora player` in the frame: a request reaches the main window only when
// the player can act (not while it starts, loads a profile or closes), once, and only while its
// sender still waits; the answer goes back through the sender's block.
#include <gtest/gtest.h>

#include "common/ipc/protocol.h"
#include "common/ipc/request_block.h"
#include "player/frame/remote_control.h"
#include "player/frame/tests/frame_test_support.h"

namespace {

class RecordingTarget : public RemoteControlTarget {
 public:
  RemoteOutcome RemoteStatus() override {
    calls << "status";
    if (during) during();
    return {kRemoteDone, "{}"};
  }
  RemoteOutcome RemoteTransport(int64_t action) override {
    calls << "transport " + QString::number(action);
    return {kRemoteDone, ""};
  }
  RemoteOutcome RemoteLoad(const QString& path, bool append) override {
    calls << QString("load %1 %2").arg(path).arg(append);
    return {kRemoteFailed, "cannot read " + path};
  }
  RemoteOutcome RemoteInsert(const QString& path, bool now) override {
    calls << QString("insert %1 %2").arg(path).arg(now);
    return {kRemoteDone, "1"};
  }
  RemoteOutcome RemoteSearch(int field, const QString& text) override {
    calls << QString("search %1 %2").arg(field).arg(text);
    return {kRemoteDone, ""};
  }
  QStringList calls;
  std::function<void()> during;
};

class RemoteControlTest : public FrameTest {
 protected:
  RemoteControlTest() { frame->SetRemoteTarget(&target); }
  ~RemoteControlTest() override { frame->SetRemoteTarget(nullptr); }

  // One request as `valmora player` makes it: the block, then the message to the frame.
  struct Answer {
    int64_t returned = 0;
    int64_t result = 0;
    QString text;
  };
  Answer Request(uint32_t message, int64_t lParam = 0, const QString& text = QString()) {
    ipc::RequestBlock block;
    EXPECT_TRUE(block.Create(text.toUtf8()));
    Answer answer;
    answer.returned = frame->HandleWindowMessage(message, block.Number(), lParam);
    EXPECT_EQ(block.CurrentState(), ipc::RequestBlock::State::Answered);
    answer.result = block.Result();
    answer.text = QString::fromUtf8(block.AnswerText());
    EXPECT_EQ(answer.returned, answer.result);
    return answer;
  }

  RecordingTarget target;
};

TEST_F(RemoteControlTest, RefusedWhileStartingLoadingAProfileOrClosing) {
  Answer early = Request(UM_PLAYER_STATUS);
  EXPECT_EQ(early.result, kRemoteRefused);
  EXPECT_EQ(early.text, "the player is starting");

  Answer duringLoad;
  host.onApply = [&] { duringLoad = Request(UM_PLAYER_TRANSPORT, kTransportNext); };
  frame->OnFirstShow(QString(), QString());
  EXPECT_EQ(duringLoad.result, kRemoteRefused);
  EXPECT_EQ(duringLoad.text, "the player is starting");
  frame->LoadProfile(Path("Profile/Default.prf"));
  EXPECT_EQ(duringLoad.text, "the player is loading a profile");
  host.onApply = nullptr;
  EXPECT_TRUE(target.calls.isEmpty());

  EXPECT_EQ(Request(UM_PLAYER_STATUS).result, kRemoteDone);
  frame->EndSession();
  const Answer closing = Request(UM_PLAYER_TRANSPORT, kTransportPlay);
  EXPECT_EQ(closing.result, kRemoteRefused);
  EXPECT_EQ(closing.text, "the player is closing");
  EXPECT_EQ(target.calls, QStringList{"status"});
}

TEST_F(RemoteControlTest, RequestsReachTheWindowOnceAndOnlyWhileTheirSenderWaits) {
  frame->OnFirstShow(QString(), QString());
  EXPECT_EQ(Request(UM_PLAYER_STATUS).text, "{}");
  EXPECT_EQ(Request(UM_PLAYER_TRANSPORT, kTransportPrevious).result, kRemoteDone);
  const Answer load = Request(UM_PLAYER_LOAD, 1, "/lists/Утро.m3u");
  EXPECT_EQ(load.result, kRemoteFailed);
  EXPECT_EQ(load.text, "cannot read /lists/Утро.m3u");
  EXPECT_EQ(Request(UM_PLAYER_INSERT, 1, "/news.mp3").text, "1");
  EXPECT_EQ(Request(UM_PLAYER_SEARCH, 7, "Harbour").result, kRemoteDone);
  EXPECT_EQ(target.calls, QStringList({"status", "transport 5", "load /lists/Утро.m3u 1", "insert /news.mp3 1",
                                       "search 7 Harbour"}));

  // Arguments out of range never reach the window.
  target.calls.clear();
  EXPECT_EQ(Request(UM_PLAYER_TRANSPORT, 9).result, kRemoteBadRequest);
  EXPECT_EQ(Request(UM_PLAYER_LOAD, 0, "").result, kRemoteBadRequest);
  EXPECT_EQ(Request(UM_PLAYER_SEARCH, 8, "x").result, kRemoteBadRequest);
  EXPECT_TRUE(target.calls.isEmpty());

  // A sender that gave up (its timeout passed while the player was stopped), or left: nothing runs.
  ipc::RequestBlock abandoned;
  ASSERT_TRUE(abandoned.Create(""));
  ASSERT_TRUE(abandoned.Abandon());
  EXPECT_EQ(frame->HandleWindowMessage(UM_PLAYER_TRANSPORT, abandoned.Number(), kTransportNext), 0);
  EXPECT_EQ(frame->HandleWindowMessage(UM_PLAYER_TRANSPORT, 12345, kTransportNext), 0);
  EXPECT_TRUE(target.calls.isEmpty());

  // A request that arrives while another is being carried out waits its turn as a refusal.
  Answer nested;
  target.during = [&] { nested = Request(UM_PLAYER_TRANSPORT, kTransportStop); };
  EXPECT_EQ(Request(UM_PLAYER_STATUS).result, kRemoteDone);
  EXPECT_EQ(nested.result, kRemoteRefused);
  EXPECT_EQ(target.calls, QStringList{"status"});
}

}  // namespace
