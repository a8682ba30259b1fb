#pragma once
// Internal to the audio layer: walking the frame headers of an MPEG audio file (layers I-III),
// which gives its exact length without decoding, the way the decoder will trim it.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace audio {

struct Mp3Frames {
  bool valid = false;
  int64_t frames = 0;          // audio frames (the Xing / Info / VBRI frame not counted); a last
                               // frame cut short counts, as the decoder decodes what is there
  bool resynced = false;       // damaged bytes between frames were skipped: how many frames the
                               // decoder loses there depends on the bytes, so the walk cannot tell
  int samplesPerFrame = 0;
  int sampleRate = 0;
  int channels = 0;
  int encoderDelay = 0;        // from the LAME tag (0 without one)
  int encoderPadding = 0;
  uint32_t headerFrames = 0;   // frame count of the Xing / Info header (0 without one)
  uint32_t headerBytes = 0;    // stream bytes it states
  int64_t streamStart = 0;     // byte offset of the first frame (the Xing / Info frame when there is one)
  // Samples the decoder drops at the start (the LAME tag's delay plus the decoder's own 529).
  int StartSkip() const { return hasGaplessTag ? encoderDelay + 529 : 0; }
  bool hasGaplessTag = false;
  // Decoded sample frames, trimmed as FFmpeg trims them with a LAME tag: the start skip, and at
  // the end the samples from (header frames × samples per frame − padding + 529) up to the end
  // of the header's frames, of the frames that are there. A file cut before its padding keeps
  // all of its last frames.
  int64_t DecodedFrames() const {
    const int64_t raw = frames * samplesPerFrame;
    return hasGaplessTag ? std::max<int64_t>(0, raw - StartSkip() - EndDiscard()) : raw;
  }
  // True when the walk cannot tell what the decoder gives: bytes skipped before the first frame
  // or between frames, or a file so short that the trimming at both ends meets.
  bool Doubtful() const {
    return resynced || junkBefore ||
           (hasGaplessTag && frames * samplesPerFrame < StartSkip() + EndDiscard() + 2 * samplesPerFrame);
  }
  bool junkBefore = false;     // bytes other than zeros lie between the ID3v2 tags and the first frame
  int64_t EndDiscard() const {
    int64_t discarded = 0;
    if (headerFrames > 0) {
      const int64_t firstDiscard = int64_t{headerFrames} * samplesPerFrame - encoderPadding + 529;
      const int64_t lastDiscard = int64_t{headerFrames} * samplesPerFrame;
      // Packet by packet, as the demuxer marks them (only the last few can be concerned).
      for (int64_t k = std::max<int64_t>(0, firstDiscard / samplesPerFrame - 1); k < frames; ++k) {
        const int64_t sample = k * samplesPerFrame, end = sample + samplesPerFrame;
        if (end >= firstDiscard && sample < lastDiscard) discarded += std::min<int64_t>(end - firstDiscard, samplesPerFrame);
      }
    }
    return discarded;
  }
};

// Walks the frames of `data` (a whole file). Not valid when no run of frames is found. With
// `offsets`, every audio frame is walked (even when the Xing header states the count) and the
// byte offset of each is recorded: the decoder's exact seek index.
Mp3Frames ScanMp3Frames(const uchar* data, int64_t size, std::vector<int64_t>* offsets = nullptr);
// The same on the first `size` bytes of a file of `fileSize` bytes whose audio ends at `audioEnd`
// (before its tags at the end): valid only when the head's Xing / Info header states the frame
// count and its byte count ends exactly there (so nothing was cut or inserted).
Mp3Frames ScanMp3Head(const uchar* data, int64_t size, int64_t fileSize, int64_t audioEnd);
// Bytes of the ID3v1 and APEv2 tags at the end of a file, from its last `size` bytes (at least 160
// of them, or the whole file).
int64_t TrailingTagBytes(const uchar* tail, int64_t size);
// Where the audio starts after the ID3v2 tags at the head of `data` (0 without one).
int64_t Id3v2End(const uchar* data, int64_t size);
// Frames, up to `limit`, that follow one another from `offset` without a gap, all of the
// stream of the first.
int ConsecutiveFrames(const uchar* data, int64_t size, int64_t offset, int limit);
// The same on a file (mapped, not read into memory).
Mp3Frames ScanMp3File(const QString& path, std::vector<int64_t>* offsets = nullptr);

}  // namespace audio
