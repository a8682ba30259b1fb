#pragma once
// Internal to the audio layer: decoding one file with FFmpeg to interleaved float samples at the
// file's own rate, exact seeking, and the file's length from demuxing.
//
// Threads: one FileDecoder is used by one thread at a time (the stream's worker, or the thread
// that pulls a decode-only stream); none of it may run on the mixing thread.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/audio/audio_types.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace audio {

struct DemuxedLength {
  int64_t frames = -1;   // decoded sample frames the file gives; -1 when unknown
  int sampleRate = 0;
  int channels = 0;      // as the decoder outputs them (1 or 2)
  int links = 1;         // logical streams one after another (a chained Ogg file: more than 1)
  bool decoded = false;  // measured by decoding the file through (it was remembered since)
};

// Length of a file by demuxing only: MP3 frame headers are walked (with the LAME tag's encoder
// delay and padding, as the decoder trims them), other containers give their duration, and raw
// streams without one are read packet by packet. frames -1 when the file cannot be opened.
DemuxedLength DemuxLength(const QString& path);

// The number of frames the decoder gives for the file, which is what a deck plays of it: from the
// headers where they provably tell it (MP3 frame walk, WAV, Ogg Vorbis and Opus page walk, WMA 1
// and 2 packet walk), else by decoding the file through (remembered per file, by size and
// modification time). frames -1 when the file cannot be opened.
DemuxedLength DecodedLength(const QString& path);
// The same when it is known without decoding the file (headers, a frame or packet walk, or a
// measurement remembered); none when only decoding tells it or the file cannot be opened
// (`openFailed`, when given, tells which).
std::optional<DemuxedLength> LengthWithoutDecoding(const QString& path, bool* openFailed = nullptr);

// WMA 1 and 2: the frames DecodedLength gives, from the file's ASF packet headers alone; -1 when
// they leave a doubt (spread audio, compressed payloads, a cut or odd data object), where the
// packets are read by FFmpeg instead.
int64_t WmaPacketWalkFrames(const QString& path);

// How FileDecoder::Open finds the length.
enum class LengthMode {
  kExact,      // DecodedLength: may decode the whole file first
  kNone,       // not measured (LengthFrames() is then 0 except for MP3)
  kEstimated,  // exact when known without decoding, else the container's estimate (LengthExact() false)
};

class FileDecoder {
 public:
  // Opens the file and decodes its first frame (so a file that does not decode fails here).
  static std::unique_ptr<FileDecoder> Open(const QString& path, Error& error);
  // The same without measuring the length (LengthFrames() is then 0 except for MP3).
  static std::unique_ptr<FileDecoder> OpenUnmeasured(const QString& path, Error& error);
  static std::unique_ptr<FileDecoder> Open(const QString& path, LengthMode mode, Error& error);
  ~FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }
  // The channels the file itself has (Channels() mixes more than two down to stereo).
  int FileChannels() const { return fileChannels_; }
  const QString& DecoderName() const { return decoderName_; }
  // Length in frames: what Read gives from the start to the end (see DecodedLength).
  int64_t LengthFrames() const { return lengthFrames_; }
  // False when LengthFrames() is the container's estimate (LengthMode::kEstimated).
  bool LengthExact() const { return lengthExact_; }
  // True when the length is known only from decoding the file through (see DecodedLength).
  bool MeasuredByDecoding() const { return measuredByDecoding_; }
  // True when a seek decodes the file again from its start (a chained Ogg file, a damaged MP3).
  bool SeeksByDecoding() const { return seekFromStart_; }
  // The frame that the next Read returns.
  int64_t Position() const { return position_; }
  // Decodes up to `frames` frames into `out` (frames × Channels() floats). Returns the frames
  // written; 0 at the end of the data (end of file or a decoder error: Failed() tells).
  int Read(float* out, int frames);
  // Positions the decoder exactly on `frame` (what Read returns next is what reading straight
  // through would return there). False when the seek failed; the decoder is then at its end.
  bool Seek(int64_t frame);
  bool AtEnd() const { return atEnd_ && pendingFrames() == 0; }
  bool Failed() const { return failed_; }

 private:
  FileDecoder() = default;
  static std::unique_ptr<FileDecoder> OpenWith(const QString& path, Error& error, LengthMode mode);
  bool OpenFile(const QString& path, Error& error);
  bool OpenCodec(Error& error);
  bool DecodeMore();               // appends at least one frame's samples to pending_, or ends
  bool AppendFrame(AVFrame* frame);
  bool Convert(const uint8_t** in, int samples);  // appends converted samples to pending_
  bool DrainResampler();
  int64_t FrameIndexOf(int64_t pts) const;
  bool SeekMp3(int64_t target);
  void ReopenDemuxer();
  bool SeekByDecodingFromStart(int64_t target);
  bool DropUntil(int64_t target);
  static void DropSkipSideData(AVPacket* packet);
  int pendingFrames() const {
    return static_cast<int>((pending_.size() - pendingOffset_) / static_cast<size_t>(channels_));
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int streamIndex_ = -1;
  int sampleRate_ = 0;
  int channels_ = 0;
  int fileChannels_ = 0;
  int swrInFormat_ = -1;
  int swrInRate_ = 0;
  uint64_t swrInLayout_ = 0;
  int swrInChannels_ = 0;
  QString decoderName_;
  QString path_;
  int64_t lengthFrames_ = 0;
  int64_t basePts_ = INT64_MIN;    // pts of the first decoded frame (sample index 0)
  int64_t decodedEnd_ = 0;         // sample index just past what is in pending_ (< 0: before the start)
  int64_t position_ = 0;
  std::vector<float> pending_;     // decoded, not yet read
  size_t pendingOffset_ = 0;
  std::vector<float> convert_;
  std::vector<const uint8_t*> planePointers_;
  bool atEnd_ = false;
  bool failed_ = false;
  bool flushed_ = false;           // the decoder has been sent its end-of-stream
  int snapFrames_ = 0;             // codec frame size that coarse timestamps are snapped to
  bool coarseTimestamps_ = false;
  bool isMp3_ = false;
  bool isOgg_ = false;
  bool seekFromStart_ = false;     // chained Ogg, damaged MP3: seeks decode again from the start
  LengthMode lengthMode_ = LengthMode::kExact;
  bool lengthExact_ = true;
  bool measuredByDecoding_ = false;
  bool byteSeeked_ = false;        // positioned by a byte seek: the demuxer's trimming is off
  std::vector<int64_t> mp3Offsets_;  // byte offset of every audio frame
  int mp3SamplesPerFrame_ = 0;
  int mp3StartSkip_ = 0;
};

}  // namespace audio
