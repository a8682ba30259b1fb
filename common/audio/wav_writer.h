#pragma once
// Internal to the audio layer: writing the offline device's output to a WAV file (32-bit float or
// 16-bit PCM). The header's sizes are filled in when the file is closed; a file too long for the
// 32-bit sizes of RIFF (more than about 4 GiB, over 3 h 20 min of float stereo) becomes RF64.
// "-" writes to standard output; there, and on other streams that cannot be rewound (a pipe,
// /dev/null), the sizes stay "unknown" (0xFFFFFFFF) and readers read to the end.
// Threads: the thread that renders the offline device (never a real-time mixing thread).
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace audio {

class WavWriter {
 public:
  ~WavWriter() { Close(); }
  // The largest RIFF size a plain WAV states (0xFFFFFFFF means "unknown"); tests pass a smaller one.
  static constexpr int64_t kRiffLimit = 0xFFFFFFFE;
  bool Open(const QString& path, int rate, int channels, bool asFloat, int64_t riffLimit = kRiffLimit);
  bool IsOpen() const { return file_.isOpen(); }
  // Appends `frames` interleaved frames; 16-bit output is clipped to full scale.
  bool Write(const float* samples, int frames);
  // Completes the header and closes; false when a write failed on the way.
  bool Close();

 private:
  QFile file_;
  int channels_ = 2;
  bool float_ = true;
  bool failed_ = false;
  bool streaming_ = false;
  int64_t dataBytes_ = 0;
  int64_t headerBytes_ = 0;
  int64_t riffLimit_ = kRiffLimit;
  QByteArray format_;
  std::vector<int16_t> pcm_;
};

}  // namespace audio
