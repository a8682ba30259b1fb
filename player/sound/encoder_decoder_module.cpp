// valmora-encoder-decoder.so: the encoder helper's sources that are not 16-bit PCM WAV, decoded
// with the audio layer (FFmpeg) and handed on as 16-bit samples. Loaded by OpenDecodedSource.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/audio/audio_stream.h"
#include "player/sound/encoder_source.h"

namespace {

constexpr int kChunkFrames = 65536;

class DecodedSource : public EncoderSource {
 public:
  bool Open(const QString& path) {
    stream_.Reset(audio::StreamCreateFile(path, audio::kStreamDecodeOnly));
    audio::StreamInfo info;
    if (!stream_ || !audio::GetInfo(stream_.Get(), &info) || info.channels < 1) return false;
    rate_ = info.sampleRate;
    channels_ = info.channels;
    // The length from demuxing, exact for PCM and within one codec frame otherwise: the WAV
    // header promises it, and the helper cuts or pads the data with silence to match.
    const int64_t bytes = audio::GetLength(stream_.Get());
    if (bytes < 0) return false;
    frames_ = bytes / (static_cast<int64_t>(sizeof(float)) * channels_);
    samples_.resize(static_cast<size_t>(kChunkFrames) * channels_);
    return true;
  }

  int Read(int16_t* out, int frames) override {
    const int wanted = std::min(frames, kChunkFrames) * channels_;
    const int n = audio::Read(stream_.Get(), samples_.data(), wanted);
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(std::lrint(std::clamp(samples_[static_cast<size_t>(i)], -1.0f, 1.0f) * 32767.0f));
    return n / channels_;
  }

 private:
  audio::StreamOwner stream_;
  std::vector<float> samples_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) EncoderSource* ValmoraOpenDecodedEncoderSource(const char* path) {
  auto source = std::make_unique<DecodedSource>();
  if (!source->Open(QString::fromUtf8(path))) return nullptr;
  return source.release();
}
