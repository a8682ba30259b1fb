/*
 * Carries one request and its answer between two processes through a shared memory mapping. The
 * sender's Create makes and fills the block, and the receiver opens it by number with Attach,
 * claims it with Take and writes back with Answer. One atomic state word orders all this: text and
 * lengths are written first and the state last, so a reader that sees the new state also sees the
 * data behind it. Create also sweeps away blocks whose sending process has died.
 */
#include "common/ipc/request_block.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/ipc/shared_block.h"

namespace ipc {

namespace {

constexpr uint32_t kMagic = 0x31515256;  // "VRQ1"
constexpr size_t kStateOffset = 4;
constexpr size_t kRequestBytesOffset = 8;
constexpr size_t kAnswerBytesOffset = 12;
constexpr size_t kResultOffset = 16;
constexpr size_t kSizeOffset = 24;
// 64 + 65536 = 65600, which leaves 16777216 - 65600 = 16711616 bytes for the answer.
constexpr size_t kAnswerOffset = RequestBlock::kHeaderBytes + RequestBlock::kRequestTextBytes;
const QString kNamePrefix = QStringLiteral("PlayerRequest-");

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free, "the state word is shared between processes");

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

template <typename T>
T Read(const unsigned char* data, size_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

template <typename T>
void Write(unsigned char* data, size_t offset, T value) {
  std::memcpy(data + offset, &value, sizeof value);
}

std::atomic_ref<uint32_t> StateWord(unsigned char* data) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(data + kStateOffset));
}

// The strong exchange does not fail spuriously, so false means that the state was not `from` (or
// that no block is open); the word is then left as it was.
bool SwapState(unsigned char* data, RequestBlock::State from, RequestBlock::State to) {
  if (!data) return false;
  uint32_t expected = static_cast<uint32_t>(from);
  return StateWord(data).compare_exchange_strong(expected, static_cast<uint32_t>(to), std::memory_order_acq_rel);
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does, under
// another user. The range check comes first because kill gives zero and negative ids a group
// meaning.
bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

RequestBlock::~RequestBlock() { Close(); }

QByteArray RequestBlock::SystemName(int64_t number) {
  return SharedBlock::SystemName(kNamePrefix + QString::number(static_cast<quint64>(number), 16));
}

// The owner also removes the name, after which no one can attach any more; a receiver that has
// already mapped the block keeps its memory until it unmaps.
void RequestBlock::Close() {
  if (data_) ::munmap(data_, kBlockBytes);
  data_ = nullptr;
  if (owner_ && number_ != 0) ::shm_unlink(SystemName(number_).constData());
  owner_ = false;
  number_ = 0;
}

// Any block held before is closed first, even when the new text then turns out to be too long.
bool RequestBlock::Create(const QByteArray& requestText, QString* error) {
  Close();
  if (static_cast<size_t>(requestText.size()) > kRequestTextBytes) {
    if (error) *error = QStringLiteral("the request is longer than %1 bytes").arg(kRequestTextBytes);
    return false;
  }
  RemoveStaleBlocks();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const uint32_t nonce = QRandomGenerator::global()->bounded(1u, 0xFFFFFFFFu);
    // Process 0x1234 with nonce 0xab gives 0x1234000000ab; RemoveStaleBlocks shifts right by 32 to
    // get 0x1234 back.
    const int64_t number = (static_cast<int64_t>(::getpid()) << 32) | nonce;
    const QByteArray name = SystemName(number);
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // O_EXCL makes a taken name fail instead of opening someone's block, so another nonce is
      // tried.
      if (errno == EEXIST) continue;
      if (error) *error = SystemError();
      return false;
    }
    void* data = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(kBlockBytes)) == 0)
      data = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Taken before close and shm_unlink, which may overwrite errno.
    const QString reason = SystemError();
    ::close(fd);
    if (data == MAP_FAILED) {
      ::shm_unlink(name.constData());
      if (error) *error = reason;
      return false;
    }
    data_ = static_cast<unsigned char*>(data);
    number_ = number;
    owner_ = true;
    std::memcpy(data_ + kHeaderBytes, requestText.constData(), static_cast<size_t>(requestText.size()));
    Write<uint32_t>(data_, kRequestBytesOffset, static_cast<uint32_t>(requestText.size()));
    Write<uint64_t>(data_, kSizeOffset, kBlockBytes);
    Write<uint32_t>(data_, 0, kMagic);
    // New shared memory is zero-filled, so the state reads Invalid and Take fails until this
    // store, which publishes the text, length and magic written above.
    StateWord(data_).store(static_cast<uint32_t>(State::Waiting), std::memory_order_release);
    return true;
  }
  if (error) *error = QStringLiteral("no free request block name");
  return false;
}

bool RequestBlock::Attach(int64_t number, QString* error) {
  Close();
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (number <= 0) return fail(QStringLiteral("no request block"));
  const int fd = ::shm_open(SystemName(number).constData(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return fail(QStringLiteral("no request block: ") + SystemError());
  struct stat st {};
  // The size must match before mapping, because touching pages past the end of a shorter object
  // raises SIGBUS. The mode test matches the 0600 used by Create.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      static_cast<size_t>(st.st_size) != kBlockBytes) {
    ::close(fd);
    return fail(QStringLiteral("the request block belongs to another user or has a wrong size"));
  }
  void* data = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) return fail(SystemError());
  data_ = static_cast<unsigned char*>(data);
  number_ = number;
  owner_ = false;
  // The members are already set, so Close can unmap here; with owner_ false it leaves the sender's
  // name in place.
  if (Read<uint32_t>(data_, 0) != kMagic || Read<uint64_t>(data_, kSizeOffset) != kBlockBytes ||
      Read<uint32_t>(data_, kRequestBytesOffset) > kRequestTextBytes) {
    Close();
    return fail(QStringLiteral("not a request block"));
  }
  return true;
}

QByteArray RequestBlock::RequestText() const {
  if (!data_) return {};
  // The length is clamped again on each call because the other process can still write to the
  // shared word after Attach has checked it.
  const uint32_t bytes = std::min<uint32_t>(Read<uint32_t>(data_, kRequestBytesOffset), kRequestTextBytes);
  return QByteArray(reinterpret_cast<const char*>(data_ + kHeaderBytes), bytes);
}

bool RequestBlock::Take() { return SwapState(data_, State::Waiting, State::Taken); }

bool RequestBlock::Abandon() { return SwapState(data_, State::Waiting, State::Abandoned); }

// Call only after Take has returned true: the state is stored without comparing the old one.
void RequestBlock::Answer(int64_t result, const QByteArray& text) {
  if (!data_) return;
  const size_t bytes = std::min(static_cast<size_t>(text.size()), kAnswerTextBytes);
  std::memcpy(data_ + kAnswerOffset, text.constData(), bytes);
  Write<uint32_t>(data_, kAnswerBytesOffset, static_cast<uint32_t>(bytes));
  Write<int64_t>(data_, kResultOffset, result);
  StateWord(data_).store(static_cast<uint32_t>(State::Answered), std::memory_order_release);
}

RequestBlock::State RequestBlock::CurrentState() const {
  if (!data_) return State::Invalid;
  // Pairs with the release store in Answer: once this returns Answered, Result and AnswerText read
  // the finished answer.
  const uint32_t state = StateWord(data_).load(std::memory_order_acquire);
  return state >= 1 && state <= 4 ? static_cast<State>(state) : State::Invalid;
}

int64_t RequestBlock::Result() const { return data_ ? Read<int64_t>(data_, kResultOffset) : 0; }

QByteArray RequestBlock::AnswerText() const {
  if (!data_) return {};
  const uint32_t bytes = std::min<uint32_t>(Read<uint32_t>(data_, kAnswerBytesOffset), kAnswerTextBytes);
  return QByteArray(reinterpret_cast<const char*>(data_ + kAnswerOffset), bytes);
}

int RequestBlock::RemoveStaleBlocks() {
  // POSIX shared memory lives in /dev/shm on Linux; elsewhere nothing is found and nothing is
  // removed, which only leaves the blocks of killed senders until the next boot.
  const QByteArray prefix = SharedBlock::SystemName(kNamePrefix).mid(1);  // without the leading "/"
  int removed = 0;
  const QStringList names = QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System | QDir::Hidden);
  for (const QString& name : names) {
    const QByteArray bytes = QFile::encodeName(name);
    if (!bytes.startsWith(prefix)) continue;
    bool ok = false;
    const quint64 number = bytes.mid(prefix.size()).toULongLong(&ok, 16);
    // A suffix that is not a hexadecimal number is left alone. If a dead sender's id is in use
    // again, its block stays until that process ends too.
    if (!ok || ProcessAlive(static_cast<int64_t>(number >> 32))) continue;
    if (::shm_unlink(("/" + bytes).constData()) == 0) ++removed;
  }
  return removed;
}

}  // namespace ipc
