#pragma once
// Internal to the audio layer: walking the frame headers of an MPEG audio file (layers I-III),
// which gives its exact length without decoding, the way the decoder will trim it.
#include <QByteArray>
#include <QString>
#include <cstdint>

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
  // Decoded sample frames: every frame's samples less the encoder delay and padding, as the
  // decoder removes them when the LAME tag states them.
  int64_t DecodedFrames() const {
    const int64_t total = frames * samplesPerFrame - encoderDelay - encoderPadding;
    return total < 0 ? 0 : total;
  }
};

// Walks the frames of `data` (a whole file). Not valid when no run of frames is found.
Mp3Frames ScanMp3Frames(const uchar* data, int64_t size);
// The same on a file (mapped, not read into memory).
Mp3Frames ScanMp3File(const QString& path);

}  // namespace audio
