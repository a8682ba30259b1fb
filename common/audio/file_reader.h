#pragma once
// FileReader: one file decoded to float samples outside the layer's streams, for work that reads a
// file through on a worker thread (measuring its length, scanning its silence) without holding
// the layer's lock, which every call of the UI thread takes. Samples, lengths and seeks are those
// of a decode-only stream of the same file.
//
// Threads: any; one reader is used by one thread at a time. Never on the mixing thread.
#include <QString>
#include <cstdint>
#include <memory>

#include "common/audio/audio_types.h"

namespace audio {

class FileDecoder;

class FileReader {
 public:
  // Opens the file; with `measure` its exact length is found first (which may decode it through,
  // see FileLengthMs), else LengthFrames() is 0 except for MP3. None on failure (`error` tells).
  static std::unique_ptr<FileReader> Open(const QString& path, bool measure, Error& error);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int SampleRate() const;
  int Channels() const;  // 1 or 2
  int64_t LengthFrames() const;
  // True when only decoding the file through tells its length (see FileLengthMs).
  bool MeasuredByDecoding() const;
  // True when a seek decodes the file again from its start (a chained Ogg file, a damaged MP3).
  bool SeeksByDecoding() const;
  // As audio::Read of a decode-only stream: up to `count` floats (whole frames); 0 at the end,
  // -1 when the file fails to decode from its start.
  int Read(float* samples, int count);
  // As SetPosition of a decode-only stream, in frames: false beyond the length or when the seek fails.
  bool Seek(int64_t frame);

 private:
  explicit FileReader(std::unique_ptr<FileDecoder> decoder);
  std::unique_ptr<FileDecoder> decoder_;
};

}  // namespace audio
