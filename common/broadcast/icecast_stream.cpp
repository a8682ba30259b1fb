#include "common/broadcast/icecast_stream.h"

#include <QUrl>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <shout/shout.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>

namespace broadcast {

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kMetadataTimeoutMs = 2000;
// What libshout may hold beside our own queue before we stop handing it more.
constexpr ssize_t kShoutQueueBytes = 64 * 1024;
constexpr size_t kSendPiece = 16 * 1024;

void InitShoutOnce() {
  static std::once_flag once;
  std::call_once(once, [] { shout_init(); });
}

// Waits for `events` on `fd` until `deadline`; false on a timeout or an error.
bool WaitFd(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & events);
  }
}

// libshout's reasons, as the status line says them.
QString ShoutReason(shout_t* shout) {
  switch (shout_get_errno(shout)) {
    case SHOUTERR_NOCONNECT: return QStringLiteral("сервер недоступен");
    case SHOUTERR_NOLOGIN: return QStringLiteral("пароль не принят");
    case SHOUTERR_SOCKET: return QStringLiteral("ошибка сети");
    case SHOUTERR_MALLOC: return QStringLiteral("нет памяти");
    default: return QString::fromUtf8(shout_get_error(shout));
  }
}

}  // namespace

IcecastStream::IcecastStream(audio::AirTap& tap, const IcecastSettings& settings)
    : TapConsumer(tap), settings_(settings) {
  currentTitle_ = settings.encoding.title;
}

IcecastStream::~IcecastStream() {
  StopAndJoin();
  FreeShout();
}

void IcecastStream::FreeShout() {
  if (!shout_) return;
  shout_close(shout_);
  shout_free(shout_);
  shout_ = nullptr;
}

void IcecastStream::SetTitle(const QString& title) {
  const uint64_t frame = Tap().Written();
  std::lock_guard<std::mutex> lock(mutex_);
  if (titles_.size() >= kMaxWaitingTitles) titles_.pop_front();
  titles_.push_back({frame, title});
}

bool IcecastStream::TakeTitleBefore(uint64_t end, uint64_t* frame, QString* title) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (titles_.empty() || titles_.front().frame >= end) return false;
  *frame = titles_.front().frame;
  *title = titles_.front().title;
  titles_.pop_front();
  return true;
}

void IcecastStream::ApplyTitle(const QString& title) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (title == currentTitle_) return;
    currentTitle_ = title;
  }
  // Without a connection the title waits for the next one (Connected sends it).
  if (state_.load() != StreamState::Connected) return;
  if (settings_.encoding.format == audio::AirFormat::Mp3) {
    QString why;
    if (SendSongMetadata(title, &why)) titlesSent_.fetch_add(1);
  } else if (encoder_.Retitle(title)) {
    titlesSent_.fetch_add(1);
  }
}

QString IcecastStream::StatusText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (state_.load()) {
    case StreamState::Connected: return QStringLiteral("в эфире");
    case StreamState::Connecting: return QStringLiteral("соединение...");
    case StreamState::Waiting: break;
  }
  if (reason_.isEmpty()) return QStringLiteral("соединение...");
  return QStringLiteral("нет связи (%1), повтор через %2 с").arg(reason_).arg((retryInMs_ + 999) / 1000);
}

void IcecastStream::Begin() {
  InitShoutOnce();
  // libshout writes to its socket without MSG_NOSIGNAL: a server that went away would end the
  // program with SIGPIPE. Blocked on this thread only, the write fails with EPIPE instead.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  retryAt_ = Clock::now();
  state_.store(StreamState::Waiting);
}

void IcecastStream::Queue(const uint8_t* data, size_t size) {
  // Nothing waits for a server that is not there; a slow one gets at most kMaxQueuedBytes. Whole
  // pieces are dropped (each is a packet or whole Ogg pages), so what is sent stays decodable.
  if (state_.load(std::memory_order_relaxed) != StreamState::Connected || queue_.size() + size > kMaxQueuedBytes) {
    dropped_.fetch_add(size, std::memory_order_relaxed);
    return;
  }
  queue_.insert(queue_.end(), data, data + size);
  queued_.store(queue_.size(), std::memory_order_relaxed);
}

void IcecastStream::Consume(const float* samples, size_t frames, uint64_t firstFrame) {
  // The piece is cut where a title starts: for Ogg the new chained stream begins on that frame.
  size_t done = 0;
  uint64_t at = 0;
  QString title;
  while (TakeTitleBefore(firstFrame + frames, &at, &title)) {
    const size_t cut = at > firstFrame ? static_cast<size_t>(at - firstFrame) : 0;
    if (cut > done && encoder_.IsOpen()) encoder_.Encode(samples + 2 * done, cut - done);
    done = std::max(done, cut);
    ApplyTitle(title);
  }
  if (done < frames && encoder_.IsOpen()) encoder_.Encode(samples + 2 * done, frames - done);
}

void IcecastStream::TryConnect() {
  Disconnect();
  // One libshout object serves every attempt of the stream: libshout 2.4 does not free one that
  // has been opened (about 1 KB each), so a new one per attempt would grow with every retry.
  if (!shout_) shout_ = shout_new();
  if (!shout_) return Fail(QStringLiteral("нет памяти"));
  const QByteArray host = settings_.host.toUtf8(), user = settings_.user.toUtf8(), password = settings_.password.toUtf8(),
                   mount = settings_.mount.toUtf8(), name = settings_.name.toUtf8();
  const bool mp3 = settings_.encoding.format == audio::AirFormat::Mp3;
  const QByteArray bitrate = QByteArray::number(settings_.encoding.bitrateKbps);
  const QByteArray rate = QByteArray::number(settings_.encoding.format == audio::AirFormat::Opus ? 48000 : settings_.encoding.sampleRate);
  const QByteArray channels = QByteArray::number(settings_.encoding.channels);
  if (shout_set_host(shout_, host.constData()) != SHOUTERR_SUCCESS ||
      shout_set_port(shout_, static_cast<unsigned short>(settings_.port)) != SHOUTERR_SUCCESS ||
      shout_set_user(shout_, user.constData()) != SHOUTERR_SUCCESS ||
      shout_set_password(shout_, password.constData()) != SHOUTERR_SUCCESS ||
      shout_set_mount(shout_, mount.constData()) != SHOUTERR_SUCCESS ||
      shout_set_protocol(shout_, SHOUT_PROTOCOL_HTTP) != SHOUTERR_SUCCESS ||
      shout_set_content_format(shout_, mp3 ? SHOUT_FORMAT_MP3 : SHOUT_FORMAT_OGG, SHOUT_USAGE_AUDIO, nullptr) != SHOUTERR_SUCCESS ||
      shout_set_nonblocking(shout_, 1) != SHOUTERR_SUCCESS)
    return Fail(ShoutReason(shout_));
  shout_set_tls(shout_, SHOUT_TLS_DISABLED);
  shout_set_agent(shout_, "Valmora");
  shout_set_audio_info(shout_, SHOUT_AI_BITRATE, bitrate.constData());
  shout_set_audio_info(shout_, SHOUT_AI_SAMPLERATE, rate.constData());
  shout_set_audio_info(shout_, SHOUT_AI_CHANNELS, channels.constData());
  if (!name.isEmpty()) shout_set_meta(shout_, SHOUT_META_NAME, name.constData());
  state_.store(StreamState::Connecting);
  connectingSince_ = Clock::now();
  const int result = shout_open(shout_);
  if (result == SHOUTERR_SUCCESS || result == SHOUTERR_CONNECTED) return Connected();
  if (result == SHOUTERR_BUSY) return;
  Fail(ShoutReason(shout_));
}

void IcecastStream::Connected() {
  // A new connection starts a new stream: the listeners' decoders (and for Ogg the server) need
  // its headers first. What the old encoder still holds is dropped with the old connection.
  encoder_.Finish();
  queue_.clear();
  state_.store(StreamState::Connected);
  connections_.fetch_add(1);
  connectedAt_ = Clock::now();
  lastProgress_ = connectedAt_;
  audio::AirEncoderSettings encoding = settings_.encoding;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    encoding.title = currentTitle_;
    // Ogg carries the title in the new stream's headers; MP3 takes it by a metadata update.
    announceTitle_ = settings_.encoding.format == audio::AirFormat::Mp3;
    reason_.clear();
  }
  QString error;
  if (!encoder_.Open(encoding, Rate(), [this](const uint8_t* data, size_t size) { Queue(data, size); }, &error))
    return Fail(error);
  if (settings_.encoding.format == audio::AirFormat::Mp3 && !encoding.title.isEmpty()) {
    QString why;
    if (SendSongMetadata(encoding.title, &why)) titlesSent_.fetch_add(1);
  }
}

void IcecastStream::Fail(const QString& why) {
  failures_.fetch_add(1);
  Disconnect();
  encoder_.Finish();
  queue_.clear();
  // A connection that held for a while starts the waits again from the first.
  if (connectedAt_ != Clock::time_point{} && Clock::now() - connectedAt_ > std::chrono::seconds(30)) delay_.Reset();
  connectedAt_ = Clock::time_point{};
  const int ms = delay_.NextMs();
  retryAt_ = Clock::now() + std::chrono::milliseconds(ms);
  std::lock_guard<std::mutex> lock(mutex_);
  reason_ = why.isEmpty() ? QStringLiteral("ошибка") : why;
  retryInMs_ = ms;
  state_.store(StreamState::Waiting);
}

void IcecastStream::Disconnect() {
  if (shout_) shout_close(shout_);
}

void IcecastStream::SendQueued() {
  const ssize_t before = shout_queuelen(shout_);
  size_t offset = 0;
  while (offset < queue_.size() && shout_queuelen(shout_) < kShoutQueueBytes) {
    const size_t piece = std::min(kSendPiece, queue_.size() - offset);
    const int result = shout_send(shout_, queue_.data() + offset, piece);
    if (result != SHOUTERR_SUCCESS && result != SHOUTERR_BUSY) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(offset));
      return Fail(ShoutReason(shout_));
    }
    offset += piece;
    sent_.fetch_add(piece, std::memory_order_relaxed);
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(offset));
  queued_.store(queue_.size(), std::memory_order_relaxed);
  if (offset == 0 && shout_queuelen(shout_) > 0) {
    // Nothing new fitted: give libshout a turn to write what it holds.
    static const unsigned char nothing = 0;
    const int result = shout_send(shout_, &nothing, 0);
    if (result != SHOUTERR_SUCCESS && result != SHOUTERR_BUSY) return Fail(ShoutReason(shout_));
  }
  const ssize_t after = shout_queuelen(shout_);
  const auto now = Clock::now();
  if (after == 0 || after < before || offset > 0) lastProgress_ = now;
  if (after > 0 && now - lastProgress_ > std::chrono::milliseconds(kStallMs))
    Fail(QStringLiteral("сервер не принимает данные"));
}

void IcecastStream::Idle() {
  // Titles set where the stream has read to (the air was not written meanwhile).
  uint64_t at = 0;
  QString title;
  while (TakeTitleBefore(Position() + 1, &at, &title)) ApplyTitle(title);
  bool announce = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The title on air goes to a new MP3 connection once more, a turn after it connected.
    if (announceTitle_ && state_.load() == StreamState::Connected) {
      announceTitle_ = false;
      announce = !currentTitle_.isEmpty();
      title = currentTitle_;
    }
  }
  if (announce) {
    QString why;
    if (SendSongMetadata(title, &why)) titlesSent_.fetch_add(1);
  }
  switch (state_.load()) {
    case StreamState::Waiting:
      if (Clock::now() >= retryAt_) TryConnect();
      else {
        std::lock_guard<std::mutex> lock(mutex_);
        retryInMs_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(retryAt_ - Clock::now()).count());
      }
      break;
    case StreamState::Connecting: {
      const int result = shout_get_connected(shout_);
      if (result == SHOUTERR_CONNECTED) Connected();
      else if (result == SHOUTERR_BUSY || result == SHOUTERR_RETRY) {
        if (Clock::now() - connectingSince_ > std::chrono::milliseconds(kConnectTimeoutMs))
          Fail(QStringLiteral("сервер не отвечает"));
      } else {
        Fail(result == SHOUTERR_NOLOGIN ? QStringLiteral("пароль не принят") : ShoutReason(shout_));
      }
      break;
    }
    case StreamState::Connected: SendQueued(); break;
  }
}

void IcecastStream::End() {
  if (state_.load() == StreamState::Connected) {
    encoder_.Finish();
    // The tail of the air, for a few seconds at most.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (state_.load() == StreamState::Connected && (!queue_.empty() || shout_queuelen(shout_) > 0) &&
           Clock::now() < deadline) {
      SendQueued();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  encoder_.Finish();
  FreeShout();
  state_.store(StreamState::Waiting);
}

bool IcecastStream::SendSongMetadata(const QString& title, QString* error) {
  // The server's metadata request, made here with a time limit: a server that accepts and never
  // answers must not hold the stream.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kMetadataTimeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const QByteArray host = settings_.host.toUtf8();
  const QByteArray port = QByteArray::number(settings_.port);
  if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) {
    if (error) *error = QStringLiteral("unknown host");
    return false;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      fd = -1;
      continue;
    }
    int soError = 0;
    socklen_t length = sizeof soError;
    if (!WaitFd(fd, POLLOUT, deadline) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    if (error) *error = QStringLiteral("no connection");
    return false;
  }
  const QByteArray credentials = (settings_.user + QLatin1Char(':') + settings_.password).toUtf8().toBase64();
  const QByteArray request = "GET /admin/metadata?mount=" + QUrl::toPercentEncoding(settings_.mount) +
                             "&mode=updinfo&charset=UTF-8&song=" + QUrl::toPercentEncoding(title) +
                             " HTTP/1.0\r\nHost: " + host + ":" + port + "\r\nAuthorization: Basic " + credentials +
                             "\r\nUser-Agent: Valmora\r\n\r\n";
  size_t sent = 0;
  while (sent < static_cast<size_t>(request.size())) {
    if (!WaitFd(fd, POLLOUT, deadline)) break;
    const ssize_t n = ::send(fd, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  QByteArray answer;
  char buffer[512];
  while (sent == static_cast<size_t>(request.size()) && !answer.contains("\r\n") && WaitFd(fd, POLLIN, deadline)) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<int>(n));
  }
  ::close(fd);
  const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
  const bool ok = status.size() >= 2 && status[1] == "200";
  if (!ok && error) *error = answer.isEmpty() ? QStringLiteral("no answer") : QString::fromUtf8(answer.left(answer.indexOf("\r\n")));
  return ok;
}

}  // namespace broadcast
