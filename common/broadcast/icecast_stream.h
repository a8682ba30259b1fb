#pragma once
// One stream of the air to an Icecast server: the tapped air is encoded (MP3, Ogg Vorbis or Ogg
// Opus) and sent with libshout as a source client. The consumer's thread never blocks on the
// network (libshout runs non-blocking), so a server that is unreachable, refuses the password or
// stops reading costs the air nothing: the encoded audio that cannot be sent is dropped and
// counted, at most kMaxQueuedBytes wait for the server, and the connection is tried again after a
// delay that starts at 1 s and doubles up to 60 s. The title of the row on air goes to the
// listeners at each start: for MP3 as the server's "song" metadata, for Ogg as the comments of a
// new chained stream. A title takes effect where it was set on the air (the tap's frame at the
// call), however far behind the stream reads: a render faster than real time may start several
// rows before the stream reaches the first.
//
// Threads: the public functions are for the control thread; everything else runs on the
// consumer's thread.
#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include "common/audio/air_encoder.h"
#include "common/broadcast/tap_consumer.h"

typedef struct shout shout_t;

namespace broadcast {

struct IcecastSettings {
  QString host = QStringLiteral("localhost");
  int port = 8000;
  QString mount = QStringLiteral("/live");
  QString user = QStringLiteral("source");
  QString password;
  QString name;  // shown by the server ("" : none)
  audio::AirEncoderSettings encoding;
};

// The waits between attempts: 1 s, 2 s, 4 s ... 60 s, back to 1 s after a connection.
class ReconnectDelay {
 public:
  int NextMs() {
    const int ms = nextMs_;
    nextMs_ = std::min(nextMs_ * 2, kMaxMs);
    return ms;
  }
  void Reset() { nextMs_ = kFirstMs; }
  static constexpr int kFirstMs = 1000;
  static constexpr int kMaxMs = 60000;

 private:
  int nextMs_ = kFirstMs;
};

enum class StreamState { Connecting, Connected, Waiting };

class IcecastStream : public TapConsumer {
 public:
  // Encoded bytes that may wait for a server that is slow to read (about 16 s at 128 kbit/s).
  static constexpr size_t kMaxQueuedBytes = 256 * 1024;
  // A connected server that has read nothing for this long is given up and tried again.
  static constexpr int kStallMs = 5000;

  IcecastStream(audio::AirTap& tap, const IcecastSettings& settings);
  ~IcecastStream() override;

  const IcecastSettings& Settings() const { return settings_; }
  // The title of the air from now on: from the tap's frame at the call.
  void SetTitle(const QString& title);

  // Any thread.
  StreamState State() const { return state_.load(); }
  // "в эфире", "соединение...", "нет связи (причина), повтор через N с".
  QString StatusText() const;
  uint64_t Connections() const { return connections_.load(); }
  // Attempts that failed (refused, unreachable, timed out, or a connection lost).
  uint64_t Failures() const { return failures_.load(); }
  uint64_t DroppedBytes() const { return dropped_.load(); }
  uint64_t SentBytes() const { return sent_.load(); }
  // Encoded bytes waiting in the stream's own queue (never more than kMaxQueuedBytes).
  size_t QueuedBytes() const { return queued_.load(); }
  uint64_t TitlesSent() const { return titlesSent_.load(); }

 protected:
  void Begin() override;
  void Consume(const float* samples, size_t frames, uint64_t firstFrame) override;
  void Idle() override;
  void End() override;

 private:
  using Clock = std::chrono::steady_clock;
  void TryConnect();
  void Connected();
  void Fail(const QString& why);
  void SendQueued();
  void Disconnect();
  void FreeShout();
  bool SendSongMetadata(const QString& title, QString* error);
  void Queue(const uint8_t* data, size_t size);
  // The next title set before tap frame `end` (false: none).
  bool TakeTitleBefore(uint64_t end, uint64_t* frame, QString* title);
  void ApplyTitle(const QString& title);

  const IcecastSettings settings_;
  audio::AirEncoder encoder_;
  shout_t* shout_ = nullptr;
  std::atomic<StreamState> state_{StreamState::Waiting};
  ReconnectDelay delay_;
  Clock::time_point retryAt_{};
  Clock::time_point connectingSince_{};
  Clock::time_point lastProgress_{};
  Clock::time_point connectedAt_{};
  std::vector<uint8_t> queue_;  // encoded bytes not yet handed to libshout
  std::atomic<uint64_t> connections_{0};
  std::atomic<uint64_t> failures_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> sent_{0};
  std::atomic<size_t> queued_{0};
  std::atomic<uint64_t> titlesSent_{0};

  mutable std::mutex mutex_;
  struct TitleAt {
    uint64_t frame;  // first tap frame of the title
    QString title;
  };
  // Titles set and not yet reached, oldest first (at most kMaxWaitingTitles: older ones were
  // going to be replaced before a listener heard them).
  static constexpr size_t kMaxWaitingTitles = 64;
  std::deque<TitleAt> titles_;
  bool announceTitle_ = false;  // the title is due to a new MP3 connection
  QString currentTitle_;
  QString reason_;
  int retryInMs_ = 0;
};

}  // namespace broadcast
