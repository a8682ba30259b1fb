#pragma once
// RIFF WAVE stream information from the first 40 bytes: "RIFF", "WAVE", a "fmt " chunk first,
// one or two channels. The format tag plays no part (extensible and compressed WAVs count).
#include <cstdint>

#include "common/tags/tag_reader.h"

class TWAVfile : public TagReader {
 public:
  void ResetData() override;
  // False on an I/O error; a short or foreign file reads successfully and is not valid.
  bool ReadFromSource(ByteSource& source) override;

  bool Valid() const { return valid_; }
  int Channels() const { return channels_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t BytesPerSecond() const { return bytesPerSecond_; }
  QString ChannelMode() const { return ChannelCountText(channels_); }

 private:
  bool valid_ = false;
  int channels_ = 0;
  uint32_t sampleRate_ = 0;
  uint32_t bytesPerSecond_ = 0;
};
