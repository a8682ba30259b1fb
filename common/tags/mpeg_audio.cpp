#include "common/tags/mpeg_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kWindowSize = 3458;
constexpr int kMinWindow = 1728;  // the longest MPEG-1 layer II/III frame: search needs this much

// [MPEG-1 / MPEG-2 and 2.5][layer I, II, III][bit-rate index]
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// [version id 0..3][sample-rate index]
constexpr int kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

bool IsMpeg1(const MpegFrameHeader& f) { return f.versionId == 3; }

int Coefficient(const MpegFrameHeader& f) {
  if (f.layerId == 3) return IsMpeg1(f) ? 48 : 24;       // layer I
  if (f.layerId == 2) return 144;                        // layer II
  return IsMpeg1(f) ? 144 : 72;                          // layer III
}

int PaddingSize(const MpegFrameHeader& f) {
  if (!f.paddingBit) return 0;
  return f.layerId == 3 ? 4 : 1;
}

// Where the VBR header starts after the frame header: behind the side information.
int VbrOffset(const MpegFrameHeader& f) {
  const bool mono = f.modeId == 3;
  if (IsMpeg1(f)) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

}  // namespace

bool IsMpegFrameHeader(const unsigned char* b) {
  if (b[0] != 0xFF || b[1] < 0xE0) return false;
  if (((b[1] >> 3) & 3) == 1) return false;  // reserved version
  if (((b[1] >> 1) & 3) == 0) return false;  // reserved layer
  if (b[2] >= 0xF0 || b[2] <= 0x0F) return false;  // bit-rate index 15 or 0
  if (((b[2] >> 2) & 3) == 3) return false;  // reserved sample rate
  if ((b[3] & 3) == 2) return false;         // reserved emphasis
  return true;
}

MpegFrameHeader DecodeMpegFrameHeader(const unsigned char* b) {
  MpegFrameHeader f;
  f.found = true;
  f.versionId = (b[1] >> 3) & 3;
  f.layerId = (b[1] >> 1) & 3;
  f.protectionBit = (b[1] & 1) != 0;
  f.bitRateId = b[2] >> 4;
  f.sampleRateId = (b[2] >> 2) & 3;
  f.paddingBit = ((b[2] >> 1) & 1) != 0;
  f.privateBit = (b[2] & 1) != 0;
  f.modeId = b[3] >> 6;
  f.modeExtensionId = (b[3] >> 4) & 3;
  f.copyrightBit = ((b[3] >> 3) & 1) != 0;
  f.originalBit = ((b[3] >> 2) & 1) != 0;
  f.emphasisId = b[3] & 3;
  f.length = MpegFrameLength(f);
  return f;
}

int MpegBitRate(const MpegFrameHeader& f) {
  if (f.versionId == 1 || f.layerId < 1 || f.layerId > 3 || f.bitRateId > 15) return 0;
  return kBitRates[IsMpeg1(f) ? 0 : 1][3 - f.layerId][f.bitRateId];
}

int MpegSampleRate(const MpegFrameHeader& f) {
  if (f.versionId < 0 || f.versionId > 3 || f.sampleRateId > 2) return 0;
  return kSampleRates[f.versionId][f.sampleRateId];
}

int MpegFrameLength(const MpegFrameHeader& f) {
  const int sampleRate = MpegSampleRate(f);
  if (sampleRate == 0) return 0;
  return static_cast<int>(int64_t{Coefficient(f)} * MpegBitRate(f) * 1000 / sampleRate) + PaddingSize(f);
}

void TMPEGaudio::ResetData() {
  id3v1_.ResetData();
  id3v2_.ResetData();
  fileLength_ = 0;
  frame_ = MpegFrameHeader();
  vbr_ = VBRData();
}

bool TMPEGaudio::SearchWindow(ByteSource& source, int64_t position, int64_t* bytesRead) {
  unsigned char window[kWindowSize];
  const int64_t got = source.ReadAt(position, window, kWindowSize);
  *bytesRead = std::max<int64_t>(got, 0);
  if (got < kMinWindow) return false;
  for (int64_t p = 0; p <= got - kMinWindow; ++p) {
    if (!IsMpegFrameHeader(window + p)) continue;
    const MpegFrameHeader candidate = DecodeMpegFrameHeader(window + p);
    // The next frame's header must follow; one that would lie outside the window cannot confirm.
    const int64_t next = p + candidate.length;
    if (candidate.length <= 0 || next + 4 > got || !IsMpegFrameHeader(window + next)) continue;
    frame_ = candidate;
    frame_.position = position + p;
    // Xing or VBRI at the side-information offset; a VBRI header is also looked for at its own
    // fixed place, 32 bytes after the frame header, where encoders put it in every mode.
    const int64_t offsets[2] = {p + VbrOffset(frame_), p + 36};
    for (int i = 0; i < 2 && !vbr_.found; ++i) {
      const int64_t v = offsets[i];
      if (v + 18 > got) continue;
      const char* h = reinterpret_cast<const char*>(window + v);
      if (i == 0 && std::memcmp(h, "Xing", 4) == 0) {
        vbr_.found = true;
        vbr_.frames = ReadBe32(h + 8);
        vbr_.bytes = ReadBe32(h + 12);
      } else if (std::memcmp(h, "VBRI", 4) == 0) {
        vbr_.found = true;
        vbr_.bytes = ReadBe32(h + 10);
        vbr_.frames = ReadBe32(h + 14);
      }
      if (vbr_.found) std::memcpy(vbr_.id, h, 4);
    }
    return true;
  }
  return false;
}

bool TMPEGaudio::ReadFromSource(ByteSource& source) {
  ResetData();
  const bool id3Read = id3v2_.ReadFromSource(source) && id3v1_.ReadFromSource(source);
  if (!id3Read) {
    ResetData();
    return false;
  }
  fileLength_ = source.Size();
  int64_t bytesRead = 0;
  bool found = SearchWindow(source, id3v2_.Size(), &bytesRead);
  if (!found && bytesRead == kWindowSize)
    found = SearchWindow(source, (fileLength_ - id3v2_.Size()) / 2, &bytesRead);
  if (source.Failed()) {
    ResetData();
    return false;
  }
  if (!found) ResetData();  // a file without a frame reads successfully, with nothing in it
  return true;
}

int TMPEGaudio::BitRate() const {
  if (!frame_.found) return 0;
  if (vbr_.found && vbr_.frames > 0) {
    const double coefficient = Coefficient(frame_);
    const double average = (static_cast<double>(vbr_.bytes) / vbr_.frames - PaddingSize(frame_)) *
                           MpegSampleRate(frame_) / coefficient / 1000.0;
    // Round half to even, as the figures stored in catalogues were computed; a nonsense header
    // cannot give more than the 16 bits the callers keep.
    return static_cast<int>(std::clamp(std::nearbyint(average), 0.0, 65535.0));
  }
  return MpegBitRate(frame_);
}

int TMPEGaudio::SampleRate() const { return frame_.found ? MpegSampleRate(frame_) : 0; }

QString TMPEGaudio::ChannelMode() const {
  if (!frame_.found) return QStringLiteral("Unknown");
  static const char* const kModes[4] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
  return QString::fromLatin1(kModes[frame_.modeId & 3]);
}
