#pragma once
// MPEG-1/2/2.5 audio stream information from the frame headers (ISO/IEC 11172-3, 13818-3) and
// the "Xing" / "VBRI" variable-bit-rate headers, without decoding audio. Reads at most two
// 3458-byte windows after the ID3v2 tag and the last 128 bytes.
#include <cstdint>

#include "common/tags/id3.h"

// The fields of one 4-byte frame header.
struct MpegFrameHeader {
  bool found = false;
  int64_t position = 0;  // byte position in the file
  int length = 0;        // frame length in bytes
  int versionId = 0;     // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int layerId = 0;       // 1 layer III, 2 layer II, 3 layer I
  bool protectionBit = false;
  int bitRateId = 0;
  int sampleRateId = 0;
  bool paddingBit = false;
  bool privateBit = false;
  int modeId = 0;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int modeExtensionId = 0;
  bool copyrightBit = false;
  bool originalBit = false;
  int emphasisId = 0;
};

struct VBRData {
  bool found = false;
  char id[4] = {0, 0, 0, 0};  // "Xing" or "VBRI"
  uint32_t frames = 0;
  uint32_t bytes = 0;
};

// True when the four bytes form a valid frame header (the checks of the frame search).
bool IsMpegFrameHeader(const unsigned char* b);
// Decodes a header known to be valid.
MpegFrameHeader DecodeMpegFrameHeader(const unsigned char* b);
// Table bit rate (kbit/s) and sample rate (Hz) of a decoded header; 0 for the reserved version.
int MpegBitRate(const MpegFrameHeader& frame);
int MpegSampleRate(const MpegFrameHeader& frame);
int MpegFrameLength(const MpegFrameHeader& frame);

class TMPEGaudio : public TagReader {
 public:
  void ResetData() override;
  // False when the ID3v2 header or the last 128 bytes cannot be read. A file without a frame is
  // read successfully with empty results.
  bool ReadFromSource(ByteSource& source) override;

  const TID3v1& ID3v1() const { return id3v1_; }
  const TID3v2& ID3v2() const { return id3v2_; }
  int64_t FileLength() const { return fileLength_; }
  const MpegFrameHeader& Frame() const { return frame_; }
  const VBRData& Vbr() const { return vbr_; }

  // kbit/s: the average of the VBR header when it counts frames, else the first frame's.
  int BitRate() const;
  int SampleRate() const;
  // "Stereo", "Joint Stereo", "Dual Channel", "Mono"; "Unknown" without a frame.
  QString ChannelMode() const;

 private:
  bool SearchWindow(ByteSource& source, int64_t position, int64_t* bytesRead);

  TID3v1 id3v1_;
  TID3v2 id3v2_;
  int64_t fileLength_ = 0;
  MpegFrameHeader frame_;
  VBRData vbr_;
};
