#pragma once
// The audio a conversion hands to the encoder: interleaved 16-bit samples at the source's own
// rate, mono or stereo, with the number of frames the WAV header promises.
//
// A 16-bit PCM WAV file is read as it is: its data already is what the encoder gets, so nothing
// is decoded or converted. Any other source is decoded with the audio layer, which lives in a
// module of its own ("valmora-encoder-decoder.so" in the "lib" folder beside the programs'
// folder) so that the encoder helper loads FFmpeg and its hundred-odd libraries only for the
// files that need them. Helper process, one thread.
#include <QString>
#include <cstdint>
#include <memory>

class EncoderSource {
 public:
  virtual ~EncoderSource() = default;
  // Up to `frames` frames into `out` (frames × Channels() samples). Returns the frames written;
  // 0 at the end of the data or on a read error.
  virtual int Read(int16_t* out, int frames) = 0;

  int Rate() const { return rate_; }
  int Channels() const { return channels_; }
  int64_t Frames() const { return frames_; }

 protected:
  int rate_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
};

// The source as a 16-bit PCM WAV file (mono or stereo, its data chunk whole in the file); null
// for any other file.
std::unique_ptr<EncoderSource> OpenPcmWavSource(const QString& path);

// The source decoded with the audio layer (through the decoder module); null when it cannot be
// decoded or the module cannot be loaded, with the reason in `error`.
std::unique_ptr<EncoderSource> OpenDecodedSource(const QString& path, QString* error);

// The module's entry: the source decoded with the audio layer, or null. `path` is UTF-8.
extern "C" EncoderSource* ValmoraOpenDecodedEncoderSource(const char* path);
