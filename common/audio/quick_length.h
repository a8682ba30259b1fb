#pragma once
// Internal to the audio layer: the length of the common files from their own headers, without
// opening FFmpeg. MP3 by the frame walk, RIFF WAVE with PCM or float data by its chunks, Ogg
// Vorbis and Opus by their pages (every link of a chained file), FLAC by its STREAMINFO when the
// last frame meets it. Each answer is the number of frames the decoder gives; when the bytes
// leave any doubt there is no answer and the caller asks FFmpeg.
//
// Threads: any (no shared state; the file is mapped read-only for the call).
#include <QString>
#include <optional>

#include <QtGlobal>

#include "common/audio/file_decoder.h"

namespace audio {

// `data` is the whole file.
std::optional<DemuxedLength> QuickLengthOfBytes(const uchar* data, int64_t size);
std::optional<DemuxedLength> QuickLength(const QString& path);

}  // namespace audio
