// FileLengthMs: the length from the file's headers when they tell it, else by demuxing; never by
// decoding the file.
#include "common/audio/file_length.h"

#include "common/audio/file_decoder.h"
#include "common/audio/quick_length.h"

uint32_t FileLengthMs(const QString& path) {
  const std::optional<audio::DemuxedLength> quick = audio::QuickLength(path);
  const audio::DemuxedLength length = quick ? *quick : audio::DemuxLength(path);
  if (length.frames <= 0 || length.sampleRate <= 0) return 0;
  const int64_t ms = length.frames * 1000 / length.sampleRate;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}
