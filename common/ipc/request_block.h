#pragma once
// The block of one request to a running program (`valmora player` to the player): a POSIX shared
// memory block that the sender creates for this request alone, named after a number that travels
// as the message's wParam. The sender writes the request's text argument into it; the receiver
// writes its result code and answer text back. Two senders never share a block, so no answer can
// reach the wrong caller, and nothing is left in the file system once the request is over.
//
// The block also settles who decides when the sender gives up. Its state goes
//   Waiting --(receiver takes it)--> Taken --(receiver answers)--> Answered
//   Waiting --(sender gives up)--> Abandoned
// with compare-and-swap on a shared word, so exactly one of "taken" and "abandoned" wins: a
// receiver that was stopped and resumes after the sender's timeout finds the request abandoned
// and carries out nothing, and a sender whose request was taken waits for its answer.
//
// Layout (native byte order, both ends run on this machine): magic "VRQ1", state, request bytes,
// answer bytes (uint32 each), result (int64), block size (uint64); the request text from offset
// 64 (at most kRequestTextBytes), the answer text after it. The memory is reserved, not used: the
// pages of a short answer are the only ones touched.
//
// The block is named "PlayerRequest-<number in hex>"; the number carries the sender's process id
// in its upper 32 bits, so blocks left by a sender that was killed can be found and removed.
// UI thread of the process that owns the object.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace ipc {

class RequestBlock {
 public:
  static constexpr size_t kHeaderBytes = 64;
  static constexpr size_t kRequestTextBytes = 64 * 1024;
  static constexpr size_t kBlockBytes = 16 * 1024 * 1024;
  static constexpr size_t kAnswerTextBytes = kBlockBytes - kHeaderBytes - kRequestTextBytes;

  enum class State : uint32_t { Invalid = 0, Waiting = 1, Taken = 2, Answered = 3, Abandoned = 4 };

  RequestBlock() = default;
  ~RequestBlock();  // unmaps; the sender also removes the block
  RequestBlock(const RequestBlock&) = delete;
  RequestBlock& operator=(const RequestBlock&) = delete;

  // --- the sender --------------------------------------------------------------------------
  // Creates a fresh block holding `requestText` (state Waiting). False with `error` set when the
  // text is too long or the block cannot be made.
  bool Create(const QByteArray& requestText, QString* error = nullptr);
  // The number to send as wParam (0 before Create).
  int64_t Number() const { return number_; }
  // Waiting -> Abandoned. False when the receiver has taken the request already.
  bool Abandon();

  // --- the receiver --------------------------------------------------------------------------
  // Opens the sender's block `number`. False when there is none (the sender gave up and removed
  // it), or it is not a request block of this user.
  bool Attach(int64_t number, QString* error = nullptr);
  QByteArray RequestText() const;
  // Waiting -> Taken. False when the sender has given up (or the request was taken before).
  bool Take();
  // Writes the result and the answer (cut to kAnswerTextBytes) and sets Answered.
  void Answer(int64_t result, const QByteArray& text);

  // --- both --------------------------------------------------------------------------------
  State CurrentState() const;
  int64_t Result() const;       // valid once Answered
  QByteArray AnswerText() const;  // valid once Answered
  bool IsOpen() const { return data_ != nullptr; }

  // The system name of block `number`.
  static QByteArray SystemName(int64_t number);
  // Removes the blocks of this user and runtime folder whose sender has died. Returns how many.
  static int RemoveStaleBlocks();

 private:
  void Close();
  unsigned char* data_ = nullptr;
  int64_t number_ = 0;
  bool owner_ = false;
};

}  // namespace ipc
