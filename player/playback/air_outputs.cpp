/*
 * Carries the programme on air to stream servers, a recorder and the now-playing publisher. Apply
 * compares the wanted settings with those in force and makes or drops consumers of the main tap;
 * RowStarted then passes each new title on to them. The last title is remembered, so a stream made
 * in mid-row starts with it. An offline render also calls WaitForStreams before its first sample,
 * KeepUp as it goes and Drain at the end.
 */
#include "player/playback/air_outputs.h"

#include <QDir>
#include <chrono>
#include <thread>

#include "common/audio/air_tap.h"
#include "common/broadcast/air_recorder.h"
#include "common/broadcast/icecast_stream.h"

namespace {

// The on switch is not carried over, since Apply acts on it, and the encoding's title is left for
// Apply to fill in.
broadcast::IcecastSettings ToIcecast(const StreamSettings& s) {
  broadcast::IcecastSettings t;
  t.host = s.host;
  t.port = s.port;
  t.mount = s.mount;
  t.user = s.user;
  t.password = s.password;
  t.name = s.name;
  t.encoding.format = s.format;
  t.encoding.bitrateKbps = s.bitrateKbps;
  t.encoding.sampleRate = s.sampleRate;
  t.encoding.channels = s.channels;
  return t;
}

// How long the end of a render waits for a consumer to finish.
constexpr int kDrainTimeoutMs = 15000;

}  // namespace

// The stream slots are sized once and stay, a null slot meaning no stream. Everything starts
// switched off, so the first Apply compares against a state in which nothing runs.
AirOutputs::AirOutputs(const QString& programFolder) : folder_(programFolder), nowPlaying_(programFolder) {
  clock = [](uint64_t) { return QDateTime::currentDateTime(); };
  streams_.resize(kMaxAirStreams);
  settings_.nowPlaying.on = false;
  for (auto& s : settings_.streams) s.on = false;
}

// The consumers go before any member is destroyed, so their threads end while the rest of the
// object is still whole.
AirOutputs::~AirOutputs() {
  for (auto& stream : streams_) stream.reset();
  recorder_.reset();
}

broadcast::IcecastStream* AirOutputs::Stream(int index) const {
  return index >= 0 && index < kMaxAirStreams ? streams_[static_cast<size_t>(index)].get() : nullptr;
}

QString AirOutputs::StreamTitle(const NowPlayingInfo& info) {
  if (info.artist.isEmpty()) return info.title;
  if (info.title.isEmpty()) return info.artist;
  return info.artist + QStringLiteral(" - ") + info.title;
}

// A changed stream passes through both tests below: the first drops it, the second makes it anew.
// One whose settings are equal keeps its connection. A stream that is on but has no host gets no
// object.
void AirOutputs::Apply(const AirOutputSettings& settings) {
  audio::AirTap& tap = audio::MainAirTap();
  for (int i = 0; i < kMaxAirStreams; ++i) {
    const StreamSettings& wanted = settings.streams[static_cast<size_t>(i)];
    auto& stream = streams_[static_cast<size_t>(i)];
    if (stream && (!wanted.on || !(wanted == settings_.streams[static_cast<size_t>(i)]))) stream.reset();
    if (wanted.on && !stream && !wanted.host.isEmpty()) {
      broadcast::IcecastSettings icecast = ToIcecast(wanted);
      icecast.encoding.title = title_;
      stream = std::make_unique<broadcast::IcecastStream>(tap, icecast);
      stream->Start();
    }
  }
  broadcast::RecorderSettings record;
  // Plain joining relies on folder_ ending in "/": "/station/" and "Air" give "/station/Air".
  record.folder = QDir::isAbsolutePath(settings.record.folder) ? settings.record.folder : folder_ + settings.record.folder;
  record.format = settings.record.format;
  record.bitrateKbps = settings.record.bitrateKbps;
  record.keepDays = settings.record.keepDays;
  if (recorder_ && (!settings.record.on || !(settings.record == settings_.record))) recorder_.reset();
  if (settings.record.on && !recorder_) {
    // The clock is handed over here, so a caller with its own must set it before the Apply that
    // starts recording.
    recorder_ = std::make_unique<broadcast::AirRecorder>(tap, record, clock);
    recorder_->Start();
  }
  nowPlaying_.SetCommand(settings.nowPlaying.command);
  // Stored last, because the comparisons above need the previous settings.
  settings_ = settings;
}

void AirOutputs::RowStarted(const NowPlayingInfo& info) {
  title_ = StreamTitle(info);
  for (auto& stream : streams_)
    if (stream) stream->SetTitle(title_);
  // Cleared even when publishing is off, so an error from an earlier row does not linger.
  lastError_.clear();
  if (settings_.nowPlaying.on) nowPlaying_.Publish(info, &lastError_);
}

QStringList AirOutputs::StatusTexts() const {
  QStringList texts;
  for (int i = 0; i < kMaxAirStreams; ++i)
    if (const auto& stream = streams_[static_cast<size_t>(i)])
      texts << QStringLiteral("Поток %1: %2").arg(i + 1).arg(stream->StatusText());
  if (recorder_) {
    const QString error = recorder_->LastError();
    texts << (error.isEmpty() ? QStringLiteral("Запись: идёт") : QStringLiteral("Запись: ошибка"));
  }
  return texts;
}

void AirOutputs::KeepUp() {
  audio::AirTap& tap = audio::MainAirTap();
  // With a capacity of 96000, for example, waiting begins above a lag of 48000, which leaves half
  // the tap as room for new sound.
  const uint64_t limit = tap.Capacity() / 2;
  std::vector<broadcast::TapConsumer*> consumers;
  for (auto& stream : streams_)
    if (stream) consumers.push_back(stream.get());
  if (recorder_) consumers.push_back(recorder_.get());
  for (broadcast::TapConsumer* consumer : consumers) {
    uint64_t last = consumer->Position();
    // The one-second limit runs from the last movement, not from the start of the wait: a slow
    // consumer is waited for as long as it advances, a stuck one is given up and the next is
    // looked at.
    auto progressAt = std::chrono::steady_clock::now();
    while (consumer->Running() && consumer->Lag() > limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const uint64_t now = consumer->Position();
      if (now != last) {
        last = now;
        progressAt = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - progressAt > std::chrono::seconds(1)) {
        break;
      }
    }
  }
}

void AirOutputs::WaitForStreams(int timeoutMs) {
  // One deadline serves all streams together, so a timeout of 5000 is 5 seconds in total, not for
  // each.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (auto& stream : streams_) {
    if (!stream) continue;
    while (stream->State() != broadcast::StreamState::Connected && stream->Failures() == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Consumers are drained one after another, each with the full timeout, so the waits can add up.
// The objects remain until Apply or the destructor drops them.
void AirOutputs::Drain() {
  for (auto& stream : streams_)
    if (stream) stream->Drain(kDrainTimeoutMs);
  if (recorder_) recorder_->Drain(kDrainTimeoutMs);
}
