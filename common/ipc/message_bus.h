#pragma once
// The message layer between the suite's programs: the local stand-in for window messages.
//
// Each program's main window registers a numeric handle, a class name and a title. Every
// registered window listens on a Unix-domain socket "<handle>.sock" in the per-user runtime
// folder and is described by "<handle>.win" beside it (class, title, process), so that windows
// are found by class and title without asking their programs. A connection carries one message:
// a send waits for the receiver's result, a post does not. Peers are checked to be the same
// user (SO_PEERCRED, through PeerCredentials) on both ends; a refused peer gets no answer.
//
// While a send waits it dispatches the messages sent to the waiting program's own windows (not
// its other events), so a nested exchange works: A sends to B, B sends to A inside its handler,
// A answers and both sends return in order. A window that is gone, refuses, or does not answer
// within the timeout (5 s unless told otherwise) gives 0. Posted messages are queued and run
// from the event loop, never inside a send.
//
// A receiver keeps at most kMaxOpenConnections connections that have not yet sent their whole
// frame (the oldest goes when another arrives) and closes one that has not within
// kIdleConnectionMs, so stalled or crowding peers cannot use up its descriptors. When accepting
// fails (no descriptor left) the window stops accepting for kAcceptPauseMs instead of retrying
// at once.
//
// UI thread only: the bus, its handlers and every call run on the thread of the event loop.
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace ipc {

class PeerCredentials;

// A window's handle, unique among the live windows of the user; 0 is no window.
using WindowHandle = uint32_t;

struct WindowInfo {
  WindowHandle handle = 0;
  QString className;
  QString title;
  int64_t pid = 0;
  int64_t registeredUs = 0;  // when the window registered (µs since the epoch, increasing)
};

// The receiver of a window's messages; returns the message's result.
using MessageHandler = std::function<int64_t(uint32_t message, int64_t wParam, int64_t lParam)>;

// One message on the wire (fixed 32 bytes, native byte order: both ends run on this machine).
struct MessageFrame {
  enum Kind : uint16_t { kSend = 1, kPost = 2 };
  uint16_t kind = kSend;
  WindowHandle target = 0;
  uint32_t message = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};
constexpr int kMessageFrameBytes = 32;
constexpr int kReplyFrameBytes = 16;
QByteArray EncodeMessageFrame(const MessageFrame& frame);
// None when the bytes are not exactly one well-formed frame.
std::optional<MessageFrame> DecodeMessageFrame(const QByteArray& bytes);
QByteArray EncodeReplyFrame(int64_t result);
std::optional<int64_t> DecodeReplyFrame(const QByteArray& bytes);

// The description file of a window ("class=", "title=", "pid=", "registered=" lines, UTF-8).
QByteArray EncodeWindowInfo(const WindowInfo& info);
// None when a line is missing or malformed; `handle` is taken from the file name by the caller.
std::optional<WindowInfo> DecodeWindowInfo(const QByteArray& bytes);

class MessageBus : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultSendTimeoutMs = 5000;
  static constexpr int kMaxOpenConnections = 64;
  static constexpr int kIdleConnectionMs = 2000;
  static constexpr int kAcceptPauseMs = 100;

  // The process's bus, created on first use.
  static MessageBus& Instance();

  explicit MessageBus(QObject* parent = nullptr);
  ~MessageBus() override;  // unregisters every window of this bus

  // Registers a window; 0 (and `error` set) when the runtime folder or the socket cannot be used.
  WindowHandle RegisterWindow(const QString& className, const QString& title, MessageHandler handler,
                              QString* error = nullptr);
  void UnregisterWindow(WindowHandle window);
  // Changes the title others find the window by; false when the window is not one of this bus.
  bool SetWindowTitle(WindowHandle window, const QString& title);
  bool IsOwnWindow(WindowHandle window) const { return windows_.count(window) != 0; }

  // Every live window of the user, the most recently registered first (the stand-in for the
  // system's window order). Descriptions left by a process that has died are removed here.
  QList<WindowInfo> EnumerateWindows() const;
  // The first window of `className` whose title is `title`, both compared without regard to
  // case; a null `title` matches any title. 0 when there is none.
  WindowHandle FindWindow(const QString& className, const QString& title = QString()) const;
  bool IsWindow(WindowHandle window) const;

  // Sends and waits for the result (see above). `timeoutMs` < 0 takes SendTimeout().
  int64_t SendMessage(WindowHandle window, uint32_t message, int64_t wParam = 0, int64_t lParam = 0,
                      int timeoutMs = -1);
  // Sends without waiting: the same frame as SendMessage goes out now and `done` (may be empty)
  // gets the result from the event loop when the answer comes, or 0 as SendMessage would give it
  // (gone, refused, no answer within `timeoutMs`, < 0: SendTimeout()). A window of this program
  // is called directly and `done` runs before this returns. A bus destroyed first calls nothing.
  void SendMessageAsync(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam, int timeoutMs,
                        std::function<void(int64_t)> done);
  // Sends waiting for their answers (tests).
  size_t PendingSends() const { return pendingSends_.size(); }
  // Queues the message for the window and returns at once; false when it could not be delivered.
  bool PostMessage(WindowHandle window, uint32_t message, int64_t wParam = 0, int64_t lParam = 0);

  void SetSendTimeout(int ms) { sendTimeoutMs_ = ms; }
  int SendTimeout() const { return sendTimeoutMs_; }
  // Replaces the credential check (not owned; nullptr restores the system's).
  void SetPeerCredentials(const PeerCredentials* credentials);
  // Connections' notifiers waiting to be freed (each message leaves one); for the tests.
  size_t RetiredNotifiers() const { return retired_.size(); }
  // Accepted connections still waiting for their whole frame, and failed accepts; for the tests.
  size_t OpenConnections() const { return incoming_.size(); }
  int AcceptErrors() const { return acceptErrors_; }
  // The clock (ms) that ages connections; the tests drive it. nullptr restores the system's.
  void SetClock(std::function<int64_t()> clock);

 signals:
  // A connection from a peer that is not this user was closed unanswered.
  void peerRefused();

 private:
  struct Window {
    QString className;
    QString title;
    MessageHandler handler;
    int listenFd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    int64_t registeredUs = 0;
    bool acceptPaused = false;
  };
  struct Incoming {
    WindowHandle window = 0;
    QByteArray buffer;
    std::unique_ptr<QSocketNotifier> notifier;
    int64_t acceptedMs = 0;
  };

  bool WriteInfo(WindowHandle window, const Window& w, QString* error) const;
  void AcceptConnections(WindowHandle window);
  void ServiceIncoming(int fd);
  void DropIncoming(int fd);
  void DropIdleConnections();
  void PauseAccepting(WindowHandle window);
  void Dispatch(int fd, WindowHandle window, const MessageFrame& frame);
  int64_t CallHandler(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam);
  // Services the listening sockets and connections that `poll` found readable.
  void ServiceOwnDescriptors(int waitMs, int extraFd, bool* extraReadable);
  int Connect(WindowHandle window, int64_t deadlineMs);
  bool PeerAllowed(int fd) const;
  void Retire(std::unique_ptr<QSocketNotifier> notifier);
  void FreeRetired();

  std::map<WindowHandle, Window> windows_;
  std::map<int, Incoming> incoming_;
  struct PendingSend {
    QByteArray reply;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer* timeout = nullptr;  // a child of the bus
    std::function<void(int64_t)> done;
  };
  void ReadAnswer(int fd);
  void FinishSend(int fd, int64_t result);
  std::map<int, PendingSend> pendingSends_;
  std::vector<std::unique_ptr<QSocketNotifier>> retired_;
  int dispatchDepth_ = 0;
  bool freeScheduled_ = false;
  const PeerCredentials* credentials_ = nullptr;
  int sendTimeoutMs_ = kDefaultSendTimeoutMs;
  std::function<int64_t()> clock_;
  QTimer* idleTimer_ = nullptr;
  int acceptErrors_ = 0;
};

}  // namespace ipc
