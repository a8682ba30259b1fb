#include "common/ipc/message_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/ipc/peer_credentials.h"
#include "common/ipc/runtime_folder.h"

namespace ipc {

namespace {

// When a window registers, in microseconds since the epoch, strictly increasing within the
// process: which of two windows is the newer must not hang on two registering in the same
// millisecond (a hidden database replaced at once).
int64_t RegistrationTime() {
  static std::atomic<int64_t> last{0};
  const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  int64_t previous = last.load();
  int64_t next = std::max(now, previous + 1);
  while (!last.compare_exchange_weak(previous, next)) next = std::max(now, previous + 1);
  return next;
}


constexpr uint32_t kFrameMagic = 0x564D5347;  // "VMSG"
constexpr uint32_t kReplyMagic = 0x56524553;  // "VRES"
constexpr uint16_t kFrameVersion = 1;
constexpr qint64 kMaxInfoBytes = 4096;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename T>
void Put(QByteArray& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T Get(const QByteArray& in, int offset) {
  T value;
  std::memcpy(&value, in.constData() + offset, sizeof value);
  return value;
}

QString SocketPath(const QString& folder, WindowHandle window) {
  return folder + QString::number(window) + ".sock";
}

QString InfoPath(const QString& folder, WindowHandle window) {
  return folder + QString::number(window) + ".win";
}

// Fills `address` with the socket path; false when the path does not fit.
bool MakeAddress(const QString& path, sockaddr_un& address) {
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// True when the sender of a whole frame has closed its end: a send that gave up waiting. Its
// message is dropped rather than run late, when the sender has already reported a failure (and
// may have changed the data the message refers to).
bool SenderGone(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

const SystemPeerCredentials& SystemCredentials() {
  static const SystemPeerCredentials credentials;
  return credentials;
}

}  // namespace

QByteArray EncodeMessageFrame(const MessageFrame& frame) {
  QByteArray out;
  out.reserve(kMessageFrameBytes);
  Put<uint32_t>(out, kFrameMagic);
  Put<uint16_t>(out, frame.kind);
  Put<uint16_t>(out, kFrameVersion);
  Put<uint32_t>(out, frame.target);
  Put<uint32_t>(out, frame.message);
  Put<int64_t>(out, frame.wParam);
  Put<int64_t>(out, frame.lParam);
  return out;
}

std::optional<MessageFrame> DecodeMessageFrame(const QByteArray& bytes) {
  if (bytes.size() != kMessageFrameBytes) return std::nullopt;
  if (Get<uint32_t>(bytes, 0) != kFrameMagic || Get<uint16_t>(bytes, 6) != kFrameVersion)
    return std::nullopt;
  MessageFrame frame;
  frame.kind = Get<uint16_t>(bytes, 4);
  if (frame.kind != MessageFrame::kSend && frame.kind != MessageFrame::kPost) return std::nullopt;
  frame.target = Get<uint32_t>(bytes, 8);
  frame.message = Get<uint32_t>(bytes, 12);
  frame.wParam = Get<int64_t>(bytes, 16);
  frame.lParam = Get<int64_t>(bytes, 24);
  return frame;
}

QByteArray EncodeReplyFrame(int64_t result) {
  QByteArray out;
  out.reserve(kReplyFrameBytes);
  Put<uint32_t>(out, kReplyMagic);
  Put<uint32_t>(out, 0);
  Put<int64_t>(out, result);
  return out;
}

std::optional<int64_t> DecodeReplyFrame(const QByteArray& bytes) {
  if (bytes.size() != kReplyFrameBytes || Get<uint32_t>(bytes, 0) != kReplyMagic) return std::nullopt;
  return Get<int64_t>(bytes, 8);
}

QByteArray EncodeWindowInfo(const WindowInfo& info) {
  auto oneLine = [](QString text) { return text.replace('\r', ' ').replace('\n', ' ').toUtf8(); };
  return "class=" + oneLine(info.className) + "\ntitle=" + oneLine(info.title) +
         "\npid=" + QByteArray::number(info.pid) + "\nregistered=" + QByteArray::number(info.registeredUs) + "\n";
}

std::optional<WindowInfo> DecodeWindowInfo(const QByteArray& bytes) {
  WindowInfo info;
  bool haveClass = false, havePid = false;
  for (const QByteArray& line : bytes.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    const QByteArray value = line.mid(eq + 1);
    bool ok = true;
    if (key == "class") {
      info.className = QString::fromUtf8(value);
      haveClass = !info.className.isEmpty();
    } else if (key == "title") {
      info.title = QString::fromUtf8(value);
    } else if (key == "pid") {
      info.pid = value.toLongLong(&ok);
      havePid = ok && info.pid > 0;
    } else if (key == "registered") {
      info.registeredUs = value.toLongLong(&ok);
      if (!ok) info.registeredUs = 0;
    }
  }
  if (!haveClass || !havePid) return std::nullopt;
  return info;
}

MessageBus& MessageBus::Instance() {
  static MessageBus bus;
  return bus;
}

MessageBus::MessageBus(QObject* parent) : QObject(parent), clock_(&NowMs), idleTimer_(new QTimer(this)) {
  idleTimer_->setInterval(kIdleConnectionMs / 4);
  connect(idleTimer_, &QTimer::timeout, this, [this] { DropIdleConnections(); });
}

void MessageBus::SetClock(std::function<int64_t()> clock) { clock_ = clock ? std::move(clock) : &NowMs; }

MessageBus::~MessageBus() {
  while (!windows_.empty()) UnregisterWindow(windows_.begin()->first);
  for (auto& [fd, incoming] : incoming_) {
    incoming.notifier.reset();
    ::close(fd);
  }
  incoming_.clear();
  for (auto& [fd, pending] : pendingSends_) {
    pending.notifier.reset();
    ::close(fd);
  }
  pendingSends_.clear();
  retired_.clear();
}

void MessageBus::SetPeerCredentials(const PeerCredentials* credentials) { credentials_ = credentials; }

bool MessageBus::PeerAllowed(int fd) const {
  return IsSameUser(credentials_ ? *credentials_ : SystemCredentials(), fd);
}

void MessageBus::Retire(std::unique_ptr<QSocketNotifier> notifier) {
  if (!notifier) return;
  // A notifier may be on the call stack (its own activation led here), so it is disabled now and
  // freed once no message is being dispatched.
  notifier->setEnabled(false);
  retired_.push_back(std::move(notifier));
  // A program that only answers (the player pinged by its database every 3 s) may never send or
  // register again, so the event loop frees them too, once it is back outside every dispatch.
  if (!freeScheduled_) {
    freeScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          freeScheduled_ = false;
          FreeRetired();
        },
        Qt::QueuedConnection);
  }
}

void MessageBus::FreeRetired() {
  if (dispatchDepth_ == 0) retired_.clear();
}

WindowHandle MessageBus::RegisterWindow(const QString& className, const QString& title,
                                        MessageHandler handler, QString* error) {
  FreeRetired();
  QString folderError;
  const QString folder = RuntimeFolder(&folderError);
  if (folder.isEmpty()) {
    if (error) *error = folderError;
    return 0;
  }
  for (int attempt = 0; attempt < 64; ++attempt) {
    const WindowHandle window = QRandomGenerator::global()->bounded(1u, 0x7FFFFFFFu);
    if (windows_.count(window)) continue;
    const QString path = SocketPath(folder, window);
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
      if (error) *error = path + ": path too long for a local socket";
      return 0;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return 0;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int reason = errno;
      ::close(fd);
      if (reason == EADDRINUSE) continue;  // a handle in use, or left by a dead process
      if (error) *error = path + ": " + QString::fromLocal8Bit(std::strerror(reason));
      return 0;
    }
    ::chmod(address.sun_path, 0600);
    if (::listen(fd, 64) != 0) {
      if (error) *error = path + ": " + QString::fromLocal8Bit(std::strerror(errno));
      ::unlink(address.sun_path);
      ::close(fd);
      return 0;
    }
    Window w;
    w.className = className;
    w.title = title;
    w.handler = std::move(handler);
    w.listenFd = fd;
    w.registeredUs = RegistrationTime();
    if (!WriteInfo(window, w, error)) {
      ::unlink(address.sun_path);
      ::close(fd);
      return 0;
    }
    w.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(w.notifier.get(), &QSocketNotifier::activated, this, [this, window] { AcceptConnections(window); });
    windows_.emplace(window, std::move(w));
    return window;
  }
  if (error) *error = "no free window handle";
  return 0;
}

bool MessageBus::WriteInfo(WindowHandle window, const Window& w, QString* error) const {
  const QString folder = RuntimeFolder(error);
  if (folder.isEmpty()) return false;
  WindowInfo info;
  info.handle = window;
  info.className = w.className;
  info.title = w.title;
  info.pid = ::getpid();
  info.registeredUs = w.registeredUs;
  const QByteArray bytes = EncodeWindowInfo(info);
  // Written beside and renamed over, so that a reader never sees half a description.
  const QByteArray path = QFile::encodeName(InfoPath(folder, window));
  const QByteArray temporary = path + ".tmp";
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok && ::rename(temporary.constData(), path.constData()) != 0) ok = false;
  if (!ok) {
    if (error) *error = QString::fromLocal8Bit(path) + ": " + QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(temporary.constData());
  }
  return ok;
}

void MessageBus::UnregisterWindow(WindowHandle window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  Retire(std::move(it->second.notifier));
  ::close(it->second.listenFd);
  windows_.erase(it);
  for (auto in = incoming_.begin(); in != incoming_.end();) {
    if (in->second.window == window) {
      Retire(std::move(in->second.notifier));
      ::close(in->first);
      in = incoming_.erase(in);
    } else {
      ++in;
    }
  }
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return;
  QFile::remove(SocketPath(folder, window));
  QFile::remove(InfoPath(folder, window));
}

bool MessageBus::SetWindowTitle(WindowHandle window, const QString& title) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  if (it->second.title == title) return true;
  it->second.title = title;
  return WriteInfo(window, it->second, nullptr);
}

QList<WindowInfo> MessageBus::EnumerateWindows() const {
  QList<WindowInfo> windows;
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return windows;
  const QStringList names = QDir(folder).entryList({"*.win"}, QDir::Files | QDir::Hidden);
  for (const QString& name : names) {
    bool ok = false;
    const WindowHandle window = name.chopped(4).toUInt(&ok);
    if (!ok || window == 0) continue;
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    std::optional<WindowInfo> info = DecodeWindowInfo(file.read(kMaxInfoBytes));
    file.close();
    if (!info) continue;
    info->handle = window;
    const bool own = windows_.count(window) != 0;
    if (!own && !ProcessAlive(info->pid)) {
      // Left by a process that ended without unregistering (killed): clean it away.
      QFile::remove(folder + name);
      QFile::remove(SocketPath(folder, window));
      continue;
    }
    if (!QFileInfo::exists(SocketPath(folder, window))) continue;
    windows.append(*info);
  }
  std::sort(windows.begin(), windows.end(), [](const WindowInfo& a, const WindowInfo& b) {
    return a.registeredUs != b.registeredUs ? a.registeredUs > b.registeredUs : a.handle < b.handle;
  });
  return windows;
}

WindowHandle MessageBus::FindWindow(const QString& className, const QString& title) const {
  for (const WindowInfo& info : EnumerateWindows()) {
    if (info.className.compare(className, Qt::CaseInsensitive) != 0) continue;
    if (!title.isNull() && info.title.compare(title, Qt::CaseInsensitive) != 0) continue;
    return info.handle;
  }
  return 0;
}

bool MessageBus::IsWindow(WindowHandle window) const {
  if (window == 0) return false;
  if (windows_.count(window)) return true;
  for (const WindowInfo& info : EnumerateWindows())
    if (info.handle == window) return true;
  return false;
}

void MessageBus::AcceptConnections(WindowHandle window) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.acceptPaused) return;
  const int listenFd = it->second.listenFd;
  DropIdleConnections();
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // No descriptor or memory left: the waiting connection keeps the socket readable, and
      // accepting again at once would spin.
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        ++acceptErrors_;
        PauseAccepting(window);
      }
      break;
    }
    if (!PeerAllowed(fd)) {
      ::close(fd);
      emit peerRefused();
      continue;
    }
    if (incoming_.size() >= static_cast<size_t>(kMaxOpenConnections)) {
      const auto oldest = std::min_element(incoming_.begin(), incoming_.end(), [](const auto& a, const auto& b) {
        return a.second.acceptedMs < b.second.acceptedMs;
      });
      DropIncoming(oldest->first);
    }
    Incoming incoming;
    incoming.window = window;
    incoming.acceptedMs = clock_();
    incoming.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(incoming.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { ServiceIncoming(fd); });
    incoming_[fd] = std::move(incoming);
  }
  if (!incoming_.empty() && !idleTimer_->isActive()) idleTimer_->start();
}

void MessageBus::PauseAccepting(WindowHandle window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.acceptPaused = true;
  if (it->second.notifier) it->second.notifier->setEnabled(false);
  QTimer::singleShot(kAcceptPauseMs, this, [this, window] {
    auto again = windows_.find(window);
    if (again == windows_.end()) return;
    again->second.acceptPaused = false;
    if (again->second.notifier) again->second.notifier->setEnabled(true);
  });
}

void MessageBus::DropIdleConnections() {
  const int64_t now = clock_();
  std::vector<int> idle;
  for (const auto& [fd, incoming] : incoming_)
    if (now - incoming.acceptedMs >= kIdleConnectionMs) idle.push_back(fd);
  for (const int fd : idle) DropIncoming(fd);
  if (incoming_.empty()) idleTimer_->stop();
}

void MessageBus::DropIncoming(int fd) {
  auto it = incoming_.find(fd);
  if (it == incoming_.end()) return;
  Retire(std::move(it->second.notifier));
  incoming_.erase(it);
  ::close(fd);
}

void MessageBus::ServiceIncoming(int fd) {
  auto it = incoming_.find(fd);
  if (it == incoming_.end()) return;
  char buffer[kMessageFrameBytes];
  const qsizetype wanted = kMessageFrameBytes - it->second.buffer.size();
  const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(wanted), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropIncoming(fd);
    return;
  }
  it->second.buffer.append(buffer, n);
  if (it->second.buffer.size() < kMessageFrameBytes) return;
  const std::optional<MessageFrame> frame = DecodeMessageFrame(it->second.buffer);
  const WindowHandle window = it->second.window;
  // The connection leaves the table before its message runs: the handler may send messages of
  // its own, and nothing else may read this connection meanwhile.
  Retire(std::move(it->second.notifier));
  incoming_.erase(it);
  if (!frame || frame->target != window || (frame->kind == MessageFrame::kSend && SenderGone(fd))) {
    ::close(fd);
    return;
  }
  Dispatch(fd, window, *frame);
}

void MessageBus::Dispatch(int fd, WindowHandle window, const MessageFrame& frame) {
  if (frame.kind == MessageFrame::kPost) {
    ::close(fd);
    QMetaObject::invokeMethod(
        this, [this, window, frame] { CallHandler(window, frame.message, frame.wParam, frame.lParam); },
        Qt::QueuedConnection);
    return;
  }
  const int64_t result = CallHandler(window, frame.message, frame.wParam, frame.lParam);
  const QByteArray reply = EncodeReplyFrame(result);
  // A sender that gave up meanwhile has closed its end; the answer is then simply dropped.
  (void)::send(fd, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

int64_t MessageBus::CallHandler(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) {
  auto it = windows_.find(window);
  if (it == windows_.end() || !it->second.handler) return 0;
  const MessageHandler handler = it->second.handler;  // the window may unregister inside
  int64_t result = 0;
  ++dispatchDepth_;
  try {
    result = handler(message, wParam, lParam);
  } catch (const std::exception& e) {
    qWarning("message 0x%X to window %u failed: %s", message, window, e.what());
  } catch (...) {
    qWarning("message 0x%X to window %u failed", message, window);
  }
  --dispatchDepth_;
  return result;
}

void MessageBus::ServiceOwnDescriptors(int waitMs, int extraFd, bool* extraReadable) {
  std::vector<pollfd> fds;
  std::vector<std::pair<bool, int64_t>> owners;  // (is a listening socket, window or fd)
  if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
  for (const auto& [window, w] : windows_) {
    if (w.acceptPaused) continue;
    fds.push_back({w.listenFd, POLLIN, 0});
    owners.emplace_back(true, window);
  }
  for (const auto& [fd, incoming] : incoming_) {
    fds.push_back({fd, POLLIN, 0});
    owners.emplace_back(false, fd);
  }
  const int ready = ::poll(fds.data(), fds.size(), std::max(0, waitMs));
  if (ready <= 0) return;
  size_t first = 0;
  if (extraFd >= 0) {
    if (extraReadable) *extraReadable = fds[0].revents != 0;
    first = 1;
  }
  for (size_t i = first; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    const auto& [listening, key] = owners[i - first];
    if (listening)
      AcceptConnections(static_cast<WindowHandle>(key));
    else
      ServiceIncoming(static_cast<int>(key));
  }
}

int MessageBus::Connect(WindowHandle window, int64_t deadlineMs) {
  const QString folder = RuntimeFolder();
  sockaddr_un address;
  if (folder.isEmpty() || !MakeAddress(SocketPath(folder, window), address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    // A full backlog means a window that is not accepting: retry until the deadline, answering
    // messages to this program meanwhile.
    if ((errno == EAGAIN || errno == EINTR) && NowMs() < deadlineMs) {
      ServiceOwnDescriptors(static_cast<int>(std::min<int64_t>(10, deadlineMs - NowMs())), -1, nullptr);
      continue;
    }
    ::close(fd);
    return -1;
  }
}

int64_t MessageBus::SendMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam,
                                int timeoutMs) {
  if (window == 0) return 0;
  // A window of this program is called directly, as the system does for the calling thread.
  if (windows_.count(window)) return CallHandler(window, message, wParam, lParam);
  FreeRetired();
  const int64_t deadline = NowMs() + (timeoutMs < 0 ? sendTimeoutMs_ : timeoutMs);
  const int fd = Connect(window, deadline);
  if (fd < 0) return 0;
  if (!PeerAllowed(fd)) {
    ::close(fd);
    return 0;
  }
  const QByteArray request = EncodeMessageFrame({MessageFrame::kSend, window, message, wParam, lParam});
  if (::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) != request.size()) {
    ::close(fd);
    return 0;
  }
  QByteArray reply;
  for (int64_t remaining = deadline - NowMs(); remaining > 0; remaining = deadline - NowMs()) {
    bool readable = false;
    ServiceOwnDescriptors(static_cast<int>(remaining), fd, &readable);
    if (!readable) continue;
    char buffer[kReplyFrameBytes];
    const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(kReplyFrameBytes - reply.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // the window went away or refused this program
    reply.append(buffer, n);
    if (reply.size() == kReplyFrameBytes) break;
  }
  ::close(fd);
  return DecodeReplyFrame(reply).value_or(0);
}

void MessageBus::SendMessageAsync(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam,
                                  int timeoutMs, std::function<void(int64_t)> done) {
  const auto finish = [&done](int64_t result) {
    if (done) done(result);
  };
  if (window == 0) return finish(0);
  if (windows_.count(window)) return finish(CallHandler(window, message, wParam, lParam));
  FreeRetired();
  // A full backlog (a window that does not accept) is not waited for: the answer would not come either.
  const int fd = Connect(window, NowMs());
  if (fd < 0) return finish(0);
  const QByteArray request = EncodeMessageFrame({MessageFrame::kSend, window, message, wParam, lParam});
  if (!PeerAllowed(fd) ||
      ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) != request.size()) {
    ::close(fd);
    return finish(0);
  }
  PendingSend& pending = pendingSends_[fd];
  pending.done = std::move(done);
  pending.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(pending.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { ReadAnswer(fd); });
  pending.timeout = new QTimer(this);
  pending.timeout->setSingleShot(true);
  connect(pending.timeout, &QTimer::timeout, this, [this, fd] { FinishSend(fd, 0); });
  pending.timeout->start(timeoutMs < 0 ? sendTimeoutMs_ : timeoutMs);
}

void MessageBus::ReadAnswer(int fd) {
  const auto it = pendingSends_.find(fd);
  if (it == pendingSends_.end()) return;
  QByteArray& reply = it->second.reply;
  char buffer[kReplyFrameBytes];
  const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(kReplyFrameBytes - reply.size()), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) return FinishSend(fd, DecodeReplyFrame(reply).value_or(0));  // gone or refused
  reply.append(buffer, n);
  if (reply.size() == kReplyFrameBytes) FinishSend(fd, DecodeReplyFrame(reply).value_or(0));
}

void MessageBus::FinishSend(int fd, int64_t result) {
  const auto it = pendingSends_.find(fd);
  if (it == pendingSends_.end()) return;
  PendingSend pending = std::move(it->second);
  pendingSends_.erase(it);
  // The notifier or the timer may be on the call stack: both are freed later.
  Retire(std::move(pending.notifier));
  pending.timeout->stop();
  pending.timeout->deleteLater();
  ::close(fd);
  if (pending.done) pending.done(result);
}

bool MessageBus::PostMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) {
  if (window == 0) return false;
  if (windows_.count(window)) {
    QMetaObject::invokeMethod(
        this, [this, window, message, wParam, lParam] { CallHandler(window, message, wParam, lParam); },
        Qt::QueuedConnection);
    return true;
  }
  const int fd = Connect(window, NowMs());
  if (fd < 0) return false;
  bool ok = PeerAllowed(fd);
  if (ok) {
    const QByteArray request = EncodeMessageFrame({MessageFrame::kPost, window, message, wParam, lParam});
    ok = ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size();
  }
  ::close(fd);
  return ok;
}

}  // namespace ipc
