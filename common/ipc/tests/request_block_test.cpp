// The per-request block: a request and its answer cross in it, exactly one of "the receiver took
// it" and "the sender gave up" wins, and no block outlives its sender.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ipc/request_block.h"

namespace {

using ipc::RequestBlock;

class RequestBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    saved_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

  static bool Exists(int64_t number) {
    const int fd = ::shm_open(RequestBlock::SystemName(number).constData(), O_RDONLY, 0);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

  QTemporaryDir runtime_;
  QByteArray saved_;
};

TEST_F(RequestBlockTest, RequestAndAnswerCrossAndTheBlockGoesWithItsSender) {
  int64_t number = 0;
  {
    RequestBlock sender;
    const QByteArray path = "/музыка/утро.m3u";
    ASSERT_TRUE(sender.Create(path));
    number = sender.Number();
    EXPECT_EQ(number >> 32, ::getpid());
    RequestBlock receiver;
    ASSERT_TRUE(receiver.Attach(number));
    EXPECT_EQ(receiver.RequestText(), path);
    EXPECT_EQ(receiver.CurrentState(), RequestBlock::State::Waiting);
    ASSERT_TRUE(receiver.Take());
    EXPECT_FALSE(receiver.Take());  // a request is carried out once
    const QByteArray answer(200000, 'x');  // longer than a page
    receiver.Answer(3, answer);
    EXPECT_EQ(sender.CurrentState(), RequestBlock::State::Answered);
    EXPECT_EQ(sender.Result(), 3);
    EXPECT_EQ(sender.AnswerText(), answer);
    EXPECT_FALSE(sender.Abandon());
  }
  EXPECT_FALSE(Exists(number));
  RequestBlock late;
  EXPECT_FALSE(late.Attach(number));  // a receiver that comes after the sender left finds nothing
}

TEST_F(RequestBlockTest, OnlyOneOfTakingAndGivingUpWins) {
  RequestBlock sender;
  ASSERT_TRUE(sender.Create("stop"));
  RequestBlock receiver;
  ASSERT_TRUE(receiver.Attach(sender.Number()));
  ASSERT_TRUE(sender.Abandon());
  EXPECT_FALSE(receiver.Take());
  EXPECT_EQ(receiver.CurrentState(), RequestBlock::State::Abandoned);

  RequestBlock second;
  ASSERT_TRUE(second.Create(""));
  RequestBlock taker;
  ASSERT_TRUE(taker.Attach(second.Number()));
  ASSERT_TRUE(taker.Take());
  EXPECT_FALSE(second.Abandon());
  EXPECT_EQ(second.CurrentState(), RequestBlock::State::Taken);
}

TEST_F(RequestBlockTest, RefusesForeignBlocksAndOverlongRequests) {
  RequestBlock tooLong;
  QString error;
  EXPECT_FALSE(tooLong.Create(QByteArray(RequestBlock::kRequestTextBytes + 1, 'a'), &error));
  EXPECT_FALSE(error.isEmpty());

  // A block others may open, and one of another size, are not request blocks of this user.
  RequestBlock open;
  ASSERT_TRUE(open.Create("x"));
  const QByteArray name = RequestBlock::SystemName(open.Number());
  int fd = ::shm_open(name.constData(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  RequestBlock receiver;
  EXPECT_FALSE(receiver.Attach(open.Number()));
  ASSERT_EQ(::fchmod(fd, 0600), 0);
  EXPECT_TRUE(receiver.Attach(open.Number()));
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  EXPECT_FALSE(receiver.Attach(open.Number()));
  ::close(fd);
  EXPECT_FALSE(receiver.Attach(0));
}

TEST_F(RequestBlockTest, BlocksOfKilledSendersAreRemoved) {
  // A sender that died without removing its block: a child that creates one and ends at once.
  int64_t number = 0;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RequestBlock* block = new RequestBlock;  // never destroyed: the block stays
    const int64_t made = block->Create("next") ? block->Number() : 0;
    (void)!::write(pipeFds[1], &made, sizeof made);
    ::_exit(0);
  }
  ASSERT_EQ(::read(pipeFds[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_NE(number, 0);
  ASSERT_TRUE(Exists(number));

  RequestBlock mine;
  ASSERT_TRUE(mine.Create("status"));  // each new request sweeps the dead ones
  EXPECT_FALSE(Exists(number));
  EXPECT_TRUE(Exists(mine.Number()));
  EXPECT_EQ(RequestBlock::RemoveStaleBlocks(), 0);  // a living sender's block stays
}

}  // namespace
