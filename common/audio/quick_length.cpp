// Lengths from headers. The checks mirror what makes FFmpeg open a file as MP3 or WAV and take
// its length from the header, so the quick answer never differs from the demuxed one.
#include "common/audio/quick_length.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/audio/mp3_frames.h"
#include "common/util/regular_file.h"

namespace audio {
namespace {

// Frames that must follow one another at the start of the stream before the bytes count as MP3
// without asking FFmpeg's probe (which is sure of MP3 from seven on).
constexpr int kSureMp3Frames = 7;

// Bytes at the start of 16-bit PCM data searched for an IEC 61937 burst (DTS or AC-3 carried in
// a WAV), which FFmpeg decodes as that codec.
constexpr int64_t kSpdifSearchBytes = 32768;

// Bytes read first: enough for ID3v2 tags without pictures and the first frames.
constexpr int64_t kHeadBytes = 16384;

uint32_t Little32(const uchar* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Little16(const uchar* p) { return uint16_t(p[0] | (p[1] << 8)); }

std::optional<DemuxedLength> Mp3Length(const uchar* data, int64_t size) {
  const int64_t start = Id3v2End(data, size);
  if (ConsecutiveFrames(data, size, start, kSureMp3Frames) < kSureMp3Frames) return std::nullopt;
  const Mp3Frames frames = ScanMp3Frames(data, size);
  if (!frames.valid || frames.frames <= 0 || frames.Doubtful() || frames.streamStart != start) return std::nullopt;
  DemuxedLength length;
  length.frames = frames.DecodedFrames();
  length.sampleRate = frames.sampleRate;
  length.channels = frames.channels;
  return length;
}

bool HasSpdifBurst(const uchar* data, int64_t size) {
  static constexpr uchar kLittle[4] = {0x72, 0xF8, 0x1F, 0x4E};
  static constexpr uchar kBig[4] = {0xF8, 0x72, 0x4E, 0x1F};
  for (int64_t i = 0; i + 4 <= size; ++i)
    if (std::memcmp(data + i, kLittle, 4) == 0 || std::memcmp(data + i, kBig, 4) == 0) return true;
  return false;
}

// RIFF WAVE: "fmt " (plain PCM of 8/16/24/32 bits, or float of 32/64) before one "data" chunk
// that lies wholly inside the file. Anything else (extensible, compressed, RF64, a streamed
// size of 0, a cut data chunk) is left to FFmpeg.
std::optional<DemuxedLength> WavLength(const uchar* data, int64_t size) {
  int64_t offset = 12;
  int channels = 0, rate = 0, bytesPerSample = 0, tag = 0;
  int64_t dataStart = -1, dataSize = 0;
  while (offset + 8 <= size) {
    const uchar* chunk = data + offset;
    const int64_t chunkSize = Little32(chunk + 4);
    const int64_t body = offset + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (channels > 0 || dataStart >= 0 || chunkSize < 16 || body + 16 > size) return std::nullopt;
      tag = Little16(data + body);
      channels = Little16(data + body + 2);
      rate = static_cast<int>(Little32(data + body + 4));
      const int blockAlign = Little16(data + body + 12);
      const int bits = Little16(data + body + 14);
      const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool floating = tag == 3 && (bits == 32 || bits == 64);
      if ((!pcm && !floating) || channels <= 0 || rate <= 0 || blockAlign != channels * bits / 8)
        return std::nullopt;
      bytesPerSample = bits / 8;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (channels == 0 || dataStart >= 0 || chunkSize == 0 || body + chunkSize > size) return std::nullopt;
      dataStart = body;
      dataSize = chunkSize;
    }
    // Chunks are padded to an even length.
    offset = body + chunkSize;
    offset += offset & 1;
  }
  if (dataStart < 0) return std::nullopt;
  if (tag == 1 && bytesPerSample == 2 && HasSpdifBurst(data + dataStart, std::min(dataSize, kSpdifSearchBytes)))
    return std::nullopt;
  DemuxedLength length;
  length.frames = dataSize / (int64_t(channels) * bytesPerSample);
  length.sampleRate = rate;
  length.channels = channels <= 1 ? 1 : 2;
  return length;
}

// Ogg Vorbis and Opus, chained or not: the pages are walked from the first to the last, each
// logical stream (link) gives its samples by the granule position of its last page (less the
// pre-skip for Opus), and a link at another rate than the first counts at the first link's rate,
// as the decoder resamples it. Multiplexed streams, other codecs, a gap or a cut page between the
// pages, or a link that starts in the middle of its stream are left to FFmpeg.
std::optional<DemuxedLength> OggLength(const uchar* data, int64_t size) {
  struct Link {
    uint32_t serial = 0;
    int rate = 0;
    int channels = 0;
    int64_t preSkip = 0;
    int64_t lastGranule = -1;
  };
  std::vector<Link> links;
  int64_t offset = 0;
  bool inHeaders = false;  // between the first page of a link and its first page of audio
  while (offset < size) {
    if (offset + 27 > size || std::memcmp(data + offset, "OggS", 4) != 0 || data[offset + 4] != 0)
      return std::nullopt;
    const uchar* page = data + offset;
    const int segments = page[26];
    if (offset + 27 + segments > size) return std::nullopt;
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += page[27 + i];
    const int64_t bodyStart = offset + 27 + segments;
    if (bodyStart + body > size) return std::nullopt;
    const uint32_t serial = Little32(page + 14);
    int64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = (granule << 8) | page[6 + i];
    const uchar* packet = data + bodyStart;
    if (page[5] & 0x02) {
      // A new link: one stream only (the previous link must have ended).
      if (inHeaders || (!links.empty() && links.back().lastGranule < 0)) return std::nullopt;
      Link link;
      link.serial = serial;
      if (body >= 30 && std::memcmp(packet, "\x01vorbis", 7) == 0) {
        link.channels = packet[11];
        link.rate = static_cast<int>(Little32(packet + 12));
      } else if (body >= 19 && std::memcmp(packet, "OpusHead", 8) == 0) {
        link.channels = packet[9];
        link.preSkip = Little16(packet + 10);
        link.rate = 48000;  // Opus always decodes at 48 kHz
      } else {
        return std::nullopt;
      }
      if (link.rate <= 0 || link.channels <= 0) return std::nullopt;
      links.push_back(link);
      inHeaders = true;
    } else {
      if (links.empty() || serial != links.back().serial) return std::nullopt;
      if (granule != -1) {
        Link& link = links.back();
        // The first page of audio: a stream recorded from its middle starts at a granule
        // position beyond what the page holds (at most 5760 samples a packet, one packet a
        // segment); how much of it decodes is FFmpeg's to say.
        if (inHeaders && granule > int64_t{5760} * segments + link.preSkip) return std::nullopt;
        // All of a link's audio on its last page: FFmpeg cannot tell where the first packet
        // starts and trims its start its own way.
        if (inHeaders && (page[5] & 0x04)) return std::nullopt;
        if (granule > 0) inHeaders = false;
        link.lastGranule = granule;
      }
    }
    offset = bodyStart + body;
  }
  if (links.empty()) return std::nullopt;
  const int rate = links.front().rate;
  int64_t frames = 0;
  for (const Link& link : links) {
    const int64_t samples = std::max<int64_t>(0, link.lastGranule - link.preSkip);
    frames += link.rate == rate ? samples : (samples * rate + link.rate / 2) / link.rate;
  }
  DemuxedLength length;
  length.frames = frames;
  length.sampleRate = rate;
  length.channels = links.front().channels <= 1 ? 1 : 2;
  length.links = static_cast<int>(links.size());
  return length;
}

uint8_t Crc8(const uchar* data, int64_t size) {
  uint8_t crc = 0;
  for (int64_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint16_t Crc16(const uchar* data, int64_t size) {
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
      t[static_cast<size_t>(i)] = crc;
    }
    return t;
  }();
  uint16_t crc = 0;
  for (int64_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

// The FLAC frame header at `p` (sync, codes, the coded frame or sample number, the optional
// block size and rate, CRC-8): its first sample and block size. False when it is not one.
bool FlacFrameHeader(const uchar* data, int64_t size, int64_t p, int fixedBlock, int64_t& first, int& block) {
  if (p + 6 > size || data[p] != 0xFF || (data[p + 1] & 0xFE) != 0xF8) return false;
  const bool variable = (data[p + 1] & 1) != 0;
  const int blockCode = data[p + 2] >> 4, rateCode = data[p + 2] & 0x0F;
  if (blockCode == 0 || rateCode == 15 || (data[p + 3] >> 4) > 10 || (data[p + 3] & 1)) return false;
  int64_t q = p + 4;
  // UTF-8 style number: up to 36 bits in up to 7 bytes.
  const uchar lead = data[q];
  int extra = lead < 0x80 ? 0 : lead >= 0xFE ? 6 : lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || q + 1 + extra > size) return false;
  int64_t number = extra == 0 ? lead : extra == 6 ? 0 : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((data[q + i] & 0xC0) != 0x80) return false;
    number = (number << 6) | (data[q + i] & 0x3F);
  }
  q += 1 + extra;
  if (blockCode == 1) block = 192;
  else if (blockCode <= 5) block = 576 << (blockCode - 2);
  else if (blockCode >= 8) block = 256 << (blockCode - 8);
  if (blockCode == 6 || blockCode == 7) {
    if (q + blockCode - 5 > size) return false;
    block = (blockCode == 6 ? data[q] : (data[q] << 8) | data[q + 1]) + 1;
    q += blockCode - 5;
  }
  if (rateCode >= 12) q += rateCode == 12 ? 1 : 2;
  if (q >= size || Crc8(data + p, q - p) != data[q]) return false;
  if (!variable && fixedBlock <= 0) return false;
  first = variable ? number : number * fixedBlock;
  return true;
}

// FLAC: the STREAMINFO sample count, when the file's last frame (found back from the end, its
// CRC-16 ending the file) ends exactly there: the file is not cut and has nothing after its
// frames. Anything else is left to FFmpeg.
std::optional<DemuxedLength> FlacLength(const uchar* data, int64_t size) {
  int64_t offset = Id3v2End(data, size);
  if (offset + 8 > size || std::memcmp(data + offset, "fLaC", 4) != 0) return std::nullopt;
  offset += 4;
  int64_t total = -1;
  int rate = 0, channels = 0, fixedBlock = 0;
  for (bool last = false; !last;) {
    if (offset + 4 > size) return std::nullopt;
    last = (data[offset] & 0x80) != 0;
    const int type = data[offset] & 0x7F;
    const int64_t length = (int64_t(data[offset + 1]) << 16) | (data[offset + 2] << 8) | data[offset + 3];
    const uchar* b = data + offset + 4;
    if (offset + 4 + length > size) return std::nullopt;
    if (type == 0) {
      if (length < 34 || total >= 0) return std::nullopt;
      const int minBlock = (b[0] << 8) | b[1], maxBlock = (b[2] << 8) | b[3];
      fixedBlock = minBlock == maxBlock ? maxBlock : 0;
      rate = (b[10] << 12) | (b[11] << 4) | (b[12] >> 4);
      channels = ((b[12] >> 1) & 7) + 1;
      total = (int64_t(b[13] & 0x0F) << 32) | (int64_t(b[14]) << 24) | (b[15] << 16) | (b[16] << 8) | b[17];
    }
    offset += 4 + length;
  }
  if (total <= 0 || rate <= 0) return std::nullopt;
  const int64_t framesStart = offset;
  // Frames are at most a few tens of KiB; one of 64 KiB before the end is searched for.
  for (int64_t p = size - 8; p >= std::max(framesStart, size - 65536); --p) {
    int64_t first = 0;
    int block = 0;
    if (!FlacFrameHeader(data, size, p, fixedBlock, first, block)) continue;
    if (Crc16(data + p, size - 2 - p) != ((data[size - 2] << 8) | data[size - 1])) continue;
    if (first + block != total) return std::nullopt;
    DemuxedLength length;
    length.frames = total;
    length.sampleRate = rate;
    length.channels = channels <= 1 ? 1 : 2;
    return length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DemuxedLength> QuickLengthOfBytes(const uchar* data, int64_t size) {
  if (!data || size < 12) return std::nullopt;
  if (std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) return WavLength(data, size);
  if (std::memcmp(data, "OggS", 4) == 0) return OggLength(data, size);
  if (const std::optional<DemuxedLength> flac = FlacLength(data, size)) return flac;
  return Mp3Length(data, size);
}

namespace {

// The whole file, mapped without reading it in: the walk reads it in order, a WAV's chunk walk
// only the pages of its chunk headers.
std::optional<DemuxedLength> MappedLength(int fd, int64_t size) {
  const size_t bytes = static_cast<size_t>(size);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return std::nullopt;
  ::madvise(mapped, bytes, MADV_SEQUENTIAL);
  std::optional<DemuxedLength> length = QuickLengthOfBytes(static_cast<const uchar*>(mapped), size);
  ::munmap(mapped, bytes);
  return length;
}

}  // namespace

std::optional<DemuxedLength> QuickLength(const QString& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::optional<DemuxedLength> length;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Most MP3 files answer from their first bytes and their last (a Xing / Info header whose
    // byte count ends where the tags at the end begin: nothing was cut, inserted or appended):
    // those are read alone, which costs far less than mapping the file. Anything else is walked.
    QByteArray head(static_cast<qsizetype>(std::min<int64_t>(status.st_size, kHeadBytes)), Qt::Uninitialized);
    const ssize_t got = ::pread(fd, head.data(), static_cast<size_t>(head.size()), 0);
    if (got == status.st_size) {
      length = QuickLengthOfBytes(reinterpret_cast<const uchar*>(head.constData()), got);
    } else if (got == head.size()) {
      const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
      const int64_t start = Id3v2End(bytes, got);
      if (std::memcmp(bytes, "RIFF", 4) != 0 && start < got &&
          ConsecutiveFrames(bytes, got, start, kSureMp3Frames) == kSureMp3Frames) {
        uchar tail[160];
        const int64_t tailSize = std::min<int64_t>(status.st_size, sizeof tail);
        if (::pread(fd, tail, static_cast<size_t>(tailSize), status.st_size - tailSize) == tailSize) {
          const int64_t audioEnd = status.st_size - TrailingTagBytes(tail, tailSize);
          const Mp3Frames frames = ScanMp3Head(bytes, got, status.st_size, audioEnd);
          if (frames.valid && frames.frames > 0 && !frames.Doubtful() && frames.streamStart == start) {
            DemuxedLength mp3;
            mp3.frames = frames.DecodedFrames();
            mp3.sampleRate = frames.sampleRate;
            mp3.channels = frames.channels;
            length = mp3;
          }
        }
      }
      if (!length) length = MappedLength(fd, status.st_size);
    }
  }
  ::close(fd);
  return length;
}

}  // namespace audio
