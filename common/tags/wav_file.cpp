/*
 * Takes stream fields from fixed offsets in a 40-byte header, clearing old results first so that a
 * failed or rejected read leaves none behind.
 */
#include "common/tags/wav_file.h"

#include <cstring>

void TWAVfile::ResetData() {
  valid_ = false;
  channels_ = 0;
  sampleRate_ = 0;
  bytesPerSecond_ = 0;
}

bool TWAVfile::ReadFromSource(ByteSource& source) {
  ResetData();
  char header[40];
  const int64_t got = source.ReadAt(0, header, sizeof header);
  if (got < 0) return false;
  // The fixed offsets below reach byte 31, so this check must precede them.
  if (got < static_cast<int64_t>(sizeof header)) return true;
  const int channels = ReadLe16(header + 22);
  // A six-channel file, for example, returns true with valid_ still false.
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
      std::memcmp(header + 12, "fmt ", 4) != 0 || (channels != 1 && channels != 2))
    return true;
  valid_ = true;
  channels_ = channels;
  sampleRate_ = ReadLe32(header + 24);
  bytesPerSecond_ = ReadLe32(header + 28);
  return true;
}
