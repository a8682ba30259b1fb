#pragma once
// Internal to the audio layer: walking the frame headers of an MPEG audio file (layers I-III),
// which gives its exact length without decoding, the way the decoder will trim it.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace audio {

struct Mp3Frames {
  bool valid = false;
  int64_t frames = 0;          // audio frames (the Xing / Info / VBRI frame not counted)
  int samplesPerFrame = 0;
  int sampleRate = 0;
  int channels = 0;
  int encoderDelay = 0;        // from the LAME tag (0 without one)
  int encoderPadding = 0;
  uint32_t headerFrames = 0;   // frame count of the Xing / Info header (0 without one)
  uint32_t headerBytes = 0;    // stream bytes it states
  int64_t streamStart = 0;     // byte offset of the first frame (the Xing / Info frame when there is one)
  // Decoded sample frames: every frame's samples less the encoder delay and padding, as the
  // decoder removes them when the LAME tag states them.
  // Samples the decoder drops at the start (the LAME tag's delay plus the decoder's own 529).
  int StartSkip() const { return hasGaplessTag ? encoderDelay + 529 : 0; }
  bool hasGaplessTag = false;
  int64_t DecodedFrames() const {
    const int64_t total = frames * samplesPerFrame - encoderDelay - encoderPadding;
    return total < 0 ? 0 : total;
  }
};

// Walks the frames of `data` (a whole file). Not valid when no run of frames is found. With
// `offsets`, every audio frame is walked (even when the Xing header states the count) and the
// byte offset of each is recorded: the decoder's exact seek index.
Mp3Frames ScanMp3Frames(const uchar* data, int64_t size, std::vector<int64_t>* offsets = nullptr);
// The same on the first `size` bytes of a file of `fileSize` bytes: valid only when the head's
// Xing / Info header states the frame count (as ScanMp3Frames on the whole file would take it).
Mp3Frames ScanMp3Head(const uchar* data, int64_t size, int64_t fileSize);
// Where the audio starts after the ID3v2 tags at the head of `data` (0 without one).
int64_t Id3v2End(const uchar* data, int64_t size);
// Frames, up to `limit`, that follow one another from `offset` without a gap, all of the
// stream of the first.
int ConsecutiveFrames(const uchar* data, int64_t size, int64_t offset, int limit);
// The same on a file (mapped, not read into memory).
Mp3Frames ScanMp3File(const QString& path, std::vector<int64_t>* offsets = nullptr);

}  // namespace audio
