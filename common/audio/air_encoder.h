#pragma once
// Encodes the air (stereo float frames from the tap) into a compressed stream of bytes: MP3 (LAME),
// Ogg Vorbis, Ogg Opus or FLAC, through FFmpeg's encoders and muxers, at the bit rate, sample rate
// and channel count asked for (the tap's audio is converted as needed).
//
// Every format is written as a stream that needs nothing rewritten at its end: MP3 frames without
// tags, Ogg pages, FLAC frames after a header that leaves the length open. The bytes go to the
// sink as soon as a packet is ready, so a file or connection fed by it is playable up to the last
// packet whenever it stops.
//
// Threads: one encoder belongs to one thread (a consumer's); it allocates and may take a few ms.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace audio {

enum class AirFormat { Mp3, Vorbis, Opus, Flac };

// "mp3", "vorbis", "opus", "flac" (any case; other text gives `fallback`).
AirFormat AirFormatFromName(const QString& name, AirFormat fallback);
QString AirFormatName(AirFormat format);
// The usual file extension: "mp3", "ogg", "opus", "flac".
QString AirFormatExtension(AirFormat format);

struct AirEncoderSettings {
  AirFormat format = AirFormat::Mp3;
  int bitrateKbps = 128;   // ignored for FLAC
  int sampleRate = 44100;  // Opus runs at 48 000 Hz whatever is asked
  int channels = 2;        // 1 or 2
  QString title;           // Ogg: the stream's comments ("TITLE"); the others ignore it
};

class AirEncoder {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t size)>;
  AirEncoder();
  ~AirEncoder();
  AirEncoder(const AirEncoder&) = delete;
  AirEncoder& operator=(const AirEncoder&) = delete;

  // Starts a stream; the header (Ogg, FLAC) goes to `sink` at once. `inputRate` is the tap's rate.
  // False with `error` set when the encoder cannot be made.
  bool Open(const AirEncoderSettings& settings, int inputRate, Sink sink, QString* error = nullptr);
  bool IsOpen() const;
  // Encodes `frames` stereo interleaved frames. False after an encoder failure (the stream is
  // then closed).
  bool Encode(const float* samples, size_t frames);
  // Encodes what is buffered and ends the stream (a new Open may follow on the same sink: for Ogg
  // that makes a chained stream, which players read as one).
  void Finish();
  // Ogg: ends the logical stream and starts a new one whose comments carry `title`, so listeners
  // see the new title. The other formats keep going unchanged.
  bool Retitle(const QString& title);

  const AirEncoderSettings& Settings() const { return settings_; }
  // The encoder's own rate (48 000 for Opus).
  int OutputRate() const;
  // Samples per channel of one encoded frame (1152 MP3, 960 Opus, ...; 0 when not open).
  int FrameSize() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  AirEncoderSettings settings_;
  int inputRate_ = 44100;
  Sink sink_;
};

}  // namespace audio
