// FileLengthMs: the number of frames a deck plays from the file (see DecodedLength).
#include "common/audio/file_length.h"

#include "common/audio/file_decoder.h"

namespace {
uint32_t FramesToMs(int64_t frames, int sampleRate) {
  // An unknown length (-1) becomes 0 ms, and a zero rate never reaches the division.
  if (frames <= 0 || sampleRate <= 0) return 0;
  // Multiplying first keeps the fraction of a second: 66150 frames at 44100 Hz give 1500 ms, not
  // 1000.
  const int64_t ms = frames * 1000 / sampleRate;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}
}  // namespace

uint32_t FileLengthMs(const QString& path) {
  const audio::DemuxedLength length = audio::DecodedLength(path);
  return FramesToMs(length.frames, length.sampleRate);
}

uint32_t FileLengthMsWithoutDecoding(const QString& path, bool* exact) {
  bool openFailed = false;
  const std::optional<audio::DemuxedLength> known = audio::LengthWithoutDecoding(path, &openFailed);
  *exact = true;
  if (known) return FramesToMs(known->frames, known->sampleRate);
  // An unopenable file ends here with `*exact` still true, so its 0 does not count as an estimate;
  // a decoder is opened only when the length would need decoding.
  if (openFailed) return 0;
  audio::Error error = audio::Error::Ok;
  const std::unique_ptr<audio::FileDecoder> decoder = audio::FileDecoder::Open(path, audio::LengthMode::kEstimated, error);
  if (!decoder) return 0;
  *exact = decoder->LengthExact();
  return FramesToMs(decoder->LengthFrames(), decoder->SampleRate());
}
