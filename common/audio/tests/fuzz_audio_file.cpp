// Arbitrary bytes as an audio file: the MP3 frame walk, the lengths from headers, by demuxing and by
// the packet walks, and the decoder (open, read, seek, read) must survive them.
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/audio/file_decoder.h"
#include "common/audio/mp3_frames.h"
#include "common/audio/quick_length.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int64_t> offsets;
  audio::ScanMp3Frames(data, static_cast<int64_t>(size), &offsets);
  QTemporaryFile file;
  if (!file.open()) return 0;
  file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  file.flush();
  audio::DemuxLength(file.fileName());
  audio::QuickLengthOfBytes(data, static_cast<int64_t>(size));
  audio::QuickLength(file.fileName());
  audio::DecodedLength(file.fileName());
  audio::Error error;
  auto decoder = audio::FileDecoder::Open(file.fileName(), error);
  if (!decoder) return 0;
  std::vector<float> buffer(4096 * 2);
  for (int i = 0; i < 8 && decoder->Read(buffer.data(), 4096) > 0; ++i) {
  }
  decoder->Seek(decoder->LengthFrames() / 2);
  decoder->Read(buffer.data(), 4096);
  decoder->Seek(0);
  decoder->Read(buffer.data(), 4096);
  return 0;
}
