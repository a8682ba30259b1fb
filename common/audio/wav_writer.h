#pragma once
// Internal to the audio layer: writing the offline device's output to a WAV file (32-bit float or
// 16-bit PCM). The header's sizes are filled in when the file is closed.
// Threads: the thread that renders the offline device (never a real-time mixing thread).
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace audio {

class WavWriter {
 public:
  ~WavWriter() { Close(); }
  bool Open(const QString& path, int rate, int channels, bool asFloat);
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
  int64_t dataBytes_ = 0;
  std::vector<int16_t> pcm_;
};

}  // namespace audio
