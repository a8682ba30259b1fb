// MPEG audio frame walking. Headers are checked against the first frame's version, layer and
// rate, so stray sync bytes inside tags or garbage do not count as frames.
#include "common/audio/mp3_frames.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/util/regular_file.h"

namespace audio {
namespace {

struct Header {
  int version;  // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5
  int layer;    // 1..3
  int bitrate;  // kbit/s
  int sampleRate;
  int padding;
  int channels;
  int frameBytes;
  int samplesPerFrame;
};

constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
constexpr int kRates[3] = {44100, 48000, 32000};

bool ParseHeader(const uchar* p, Header& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return false;  // reserved values; free-format bitrate is not walked
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
  h.layer = 4 - layerBits;
  h.bitrate = kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex];
  h.sampleRate = kRates[rateIndex] >> (h.version - 1);
  h.padding = (p[2] >> 1) & 1;
  h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
  if (h.layer == 1) {
    h.frameBytes = (12 * h.bitrate * 1000 / h.sampleRate + h.padding) * 4;
    h.samplesPerFrame = 384;
  } else if (h.layer == 2 || h.version == 1) {
    h.frameBytes = 144 * h.bitrate * 1000 / h.sampleRate + h.padding;
    h.samplesPerFrame = 1152;
  } else {
    h.frameBytes = 72 * h.bitrate * 1000 / h.sampleRate + h.padding;
    h.samplesPerFrame = 576;
  }
  return h.frameBytes >= 4;
}

bool SameStream(const Header& a, const Header& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

int64_t SkipId3v2(const uchar* data, int64_t size) {
  int64_t offset = 0;
  while (offset + 10 <= size && std::memcmp(data + offset, "ID3", 3) == 0) {
    const uchar* h = data + offset;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;
    const int64_t tagSize = (int64_t(h[6]) << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    offset += 10 + tagSize + ((h[5] & 0x10) ? 10 : 0);
  }
  return offset > size ? size : offset;
}

uint32_t BigEndian32(const uchar* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A Xing / Info / VBRI header in the first frame makes it a tag frame, not audio. The LAME
// extension after a Xing header states the encoder delay and padding.
bool ReadInfoFrame(const uchar* frame, int64_t available, const Header& h, Mp3Frames& out) {
  const int sideInfo = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  const int64_t xing = 4 + sideInfo;
  if (available >= 4 + 32 + 4 && std::memcmp(frame + 36, "VBRI", 4) == 0) return true;
  if (available < xing + 8) return false;
  const uchar* tag = frame + xing;
  if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return false;
  const uint32_t flags = BigEndian32(tag + 4);
  // The fields it announces are read only where the frame (and the data) hold them: the smallest
  // frames (MPEG-2 at 8 kbit/s) end before them.
  const int64_t limit = std::min<int64_t>(available, h.frameBytes);
  int64_t offset = xing + 8;
  if (flags & 1) {
    if (offset + 4 <= limit) out.headerFrames = BigEndian32(frame + offset);
    offset += 4;
  }
  if (flags & 2) {
    if (offset + 4 <= limit) out.headerBytes = BigEndian32(frame + offset);
    offset += 4;
  }
  if (flags & 4) offset += 100;
  if (flags & 8) offset += 4;
  if (offset + 24 <= available && offset + 24 <= h.frameBytes) {
    const uchar* lame = frame + offset;
    if (std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 ||
        std::memcmp(lame, "Lavc", 4) == 0) {
      const uchar* gap = lame + 21;
      out.encoderDelay = (gap[0] << 4) | (gap[1] >> 4);
      out.encoderPadding = ((gap[1] & 0x0F) << 8) | gap[2];
      out.hasGaplessTag = true;
    }
  }
  return true;
}

}  // namespace

namespace {

// The walk over `size` bytes of a file of `fileSize` bytes. With a head only (size < fileSize)
// the result is valid only when the Xing / Info header answers, since the frames beyond are unseen.
Mp3Frames Scan(const uchar* data, int64_t size, int64_t fileSize, int64_t audioEnd, std::vector<int64_t>* offsets) {
  Mp3Frames result;
  const bool headOnly = fileSize > size;
  int64_t offset = SkipId3v2(data, size);
  // Find the first frame that is followed by two more of the same stream.
  Header first{};
  for (;; ++offset) {
    if (offset + 4 > size) return result;
    Header h;
    if (!ParseHeader(data + offset, h)) continue;
    int64_t next = offset + h.frameBytes;
    Header h2, h3;
    if (next + 4 > size) {
      if (next <= size) { first = h; break; }  // a file of one frame
      continue;
    }
    if (!ParseHeader(data + next, h2) || !SameStream(h, h2)) continue;
    const int64_t third = next + h2.frameBytes;
    if (third + 4 <= size && (!ParseHeader(data + third, h3) || !SameStream(h, h3))) continue;
    first = h;
    break;
  }
  result.valid = true;
  result.sampleRate = first.sampleRate;
  result.channels = first.channels;
  result.samplesPerFrame = first.samplesPerFrame;
  const int64_t streamStart = offset;
  result.streamStart = streamStart;
  // Zeros between the tags and the first frame (padding some taggers leave outside the tag) are
  // skipped by the decoder as by the walk; other bytes there are junk whose effect is unknown.
  for (int64_t i = SkipId3v2(data, size); i < streamStart && !result.junkBefore; ++i) result.junkBefore = data[i] != 0;
  if (ReadInfoFrame(data + offset, size - offset, first, result)) {
    offset += first.frameBytes;
    // The encoder's frame count is exact when its byte count ends where the audio ends (nothing
    // cut, inserted or appended); a file that does not meet it is walked. The decoder's seek
    // index walks every frame anyway, and notices bytes between frames.
    if (result.headerFrames > 0 && result.headerBytes > 0 && streamStart + result.headerBytes == audioEnd) {
      result.frames = result.headerFrames;
      if (!offsets) return result;
    }
  }
  if (headOnly) return {};

  if (offsets) offsets->clear();
  const bool counted = result.frames > 0;
  int64_t frames = 0;
  bool skipped = false;
  while (offset + 4 <= size) {
    Header h;
    if (ParseHeader(data + offset, h) && SameStream(first, h)) {
      if (skipped) result.resynced = true;
      if (offset + h.frameBytes > size) {
        // A last frame cut short: the decoder decodes it whole, from what is there.
        ++frames;
        if (offsets) offsets->push_back(offset);
        break;
      }
      // Headers lie a few hundred bytes apart: fetch ahead, or every frame waits for memory.
      if (offset + 32 * h.frameBytes < size) __builtin_prefetch(data + offset + 32 * h.frameBytes);
      ++frames;
      if (offsets) offsets->push_back(offset);
      offset += h.frameBytes;
      continue;
    }
    if (std::memcmp(data + offset, "TAG", 3) == 0 || (offset + 8 <= size && std::memcmp(data + offset, "APETAGEX", 8) == 0))
      break;
    // Damaged bytes between frames: resynchronise on the next header of the same stream.
    skipped = true;
    ++offset;
  }
  if (!counted) result.frames = frames;
  return result;
}

}  // namespace

Mp3Frames ScanMp3Frames(const uchar* data, int64_t size, std::vector<int64_t>* offsets) {
  return Scan(data, size, size, size - TrailingTagBytes(data, size), offsets);
}

Mp3Frames ScanMp3Head(const uchar* data, int64_t size, int64_t fileSize, int64_t audioEnd) {
  return Scan(data, size, fileSize, audioEnd, nullptr);
}

int64_t TrailingTagBytes(const uchar* data, int64_t size) {
  int64_t end = size;
  if (end >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0) end -= 128;
  // APEv2 footer: "APETAGEX", version, size of the items and footer, then the header flag.
  if (end >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
    const uchar* footer = data + end - 32;
    const int64_t tagSize = int64_t(footer[12]) | (int64_t(footer[13]) << 8) | (int64_t(footer[14]) << 16) |
                            (int64_t(footer[15]) << 24);
    const bool hasHeader = (footer[23] & 0x80) != 0;
    const int64_t total = tagSize + (hasHeader ? 32 : 0);
    if (total <= end) end -= total;
  }
  return size - end;
}

int64_t Id3v2End(const uchar* data, int64_t size) { return SkipId3v2(data, size); }

int ConsecutiveFrames(const uchar* data, int64_t size, int64_t offset, int limit) {
  Header first{};
  int count = 0;
  while (count < limit && offset >= 0 && offset + 4 <= size) {
    Header h;
    if (!ParseHeader(data + offset, h) || (count > 0 && !SameStream(first, h))) break;
    if (offset + h.frameBytes > size) break;
    if (count == 0) first = h;
    ++count;
    offset += h.frameBytes;
  }
  return count;
}

Mp3Frames ScanMp3File(const QString& path, std::vector<int64_t>* offsets) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return {};
  Mp3Frames frames;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Mapped with the pages read in at once: walking the headers then never waits on a fault.
    void* mapped = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      frames = ScanMp3Frames(static_cast<const uchar*>(mapped), status.st_size, offsets);
      ::munmap(mapped, static_cast<size_t>(status.st_size));
    } else {
      QFile file;  // the file already opened and checked, not whatever the name names by now
      if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const QByteArray bytes = file.readAll();
        frames = ScanMp3Frames(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), offsets);
      }
    }
  }
  ::close(fd);
  return frames;
}

}  // namespace audio
