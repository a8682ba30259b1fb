// FileLengthMs: the number of frames a deck plays from the file (see DecodedLength).
#include "common/audio/file_length.h"

#include "common/audio/file_decoder.h"

uint32_t FileLengthMs(const QString& path) {
  const audio::DemuxedLength length = audio::DecodedLength(path);
  if (length.frames <= 0 || length.sampleRate <= 0) return 0;
  const int64_t ms = length.frames * 1000 / length.sampleRate;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}
