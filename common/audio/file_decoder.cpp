// Decoding with FFmpeg, exact seeking and lengths by demuxing.
#include "common/audio/file_decoder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/audio/mp3_frames.h"
#include "common/audio/quick_length.h"
#include "common/util/file_stamp.h"
#include "common/util/regular_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace audio {
namespace {

// Consecutive undecodable packets after which the rest of a file counts as lost: single damaged
// frames are skipped as players do, a file that has turned to garbage ends.
constexpr int kMaxConsecutiveErrors = 50;

// Opens `path` for demuxing through the local-file protocol only: a name such as "http://..." or
// "concat:..." is taken as a file name, never as an instruction to FFmpeg. Only a regular file is
// opened (a FIFO would block FFmpeg's open, a device would be demuxed without end); FFmpeg opens
// it again through the descriptor's /proc name, so it reads the very file that was checked.
// `openError` (when given) tells whether the file could not be opened at all.
AVFormatContext* OpenInput(const QString& path, bool* openError = nullptr, const AVInputFormat* given = nullptr) {
  // Failures come back as error codes; FFmpeg's own log lines would only clutter stderr.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  if (openError) *openError = false;
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    if (openError) *openError = true;
    return nullptr;
  }
  const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(fd);
  const QByteArray url = "file:" + (::access(byDescriptor.constData(), R_OK) == 0 ? byDescriptor : QFile::encodeName(path));
  AVFormatContext* format = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int result = avformat_open_input(&format, url.constData(), given, &options);
  av_dict_free(&options);
  ::close(fd);
  return result < 0 ? nullptr : format;
}

struct FormatCloser {
  AVFormatContext* format;
  ~FormatCloser() {
    if (format) avformat_close_input(&format);
  }
};

int OutputChannels(const AVCodecParameters* parameters) {
  const int channels = parameters->ch_layout.nb_channels;
  return channels <= 1 ? 1 : 2;
}

bool IsMp3(const AVFormatContext* format) {
  return format->iformat && std::strcmp(format->iformat->name, "mp3") == 0;
}

// Reads every packet of the stream and sums its duration, less the samples the decoder is told
// to skip at the start and the end (the gapless trimming travels as packet side data).
int64_t PacketScanFrames(AVFormatContext* format, int streamIndex, int sampleRate) {
  AVStream* stream = format->streams[streamIndex];
  AVPacket* packet = av_packet_alloc();
  if (!packet) return -1;
  int64_t total = 0;
  int64_t skipped = 0;
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == streamIndex) {
      total += packet->duration;
      size_t size = 0;
      const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (side && size >= 8) {
        uint32_t start, end;
        std::memcpy(&start, side, 4);
        std::memcpy(&end, side + 4, 4);
        skipped += static_cast<int64_t>(start) + end;  // side data is little-endian
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  const int64_t frames = av_rescale_q(total, stream->time_base, AVRational{1, sampleRate});
  return std::max<int64_t>(0, frames - skipped);
}

// The length of an opened (and probed) file when it needs no packet scan: MP3 by its frame
// headers, containers that state an exact duration by that. -1 when packets must be read.
int64_t HeaderLength(const QString& path, AVFormatContext* format, int streamIndex) {
  AVStream* stream = format->streams[streamIndex];
  const int rate = stream->codecpar->sample_rate;
  if (IsMp3(format)) {
    const Mp3Frames frames = ScanMp3File(path);
    if (frames.valid) return frames.DecodedFrames();
  }
  if (rate > 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
      format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
    return av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
  }
  return -1;
}

}  // namespace

DemuxedLength DemuxLength(const QString& path) {
  DemuxedLength result;
  FormatCloser closer{OpenInput(path)};
  AVFormatContext* format = closer.format;
  if (!format) return result;
  if (IsMp3(format)) {
    const Mp3Frames frames = ScanMp3File(path);
    if (frames.valid && frames.frames > 0) {
      result.frames = frames.DecodedFrames();
      result.sampleRate = frames.sampleRate;
      result.channels = frames.channels;
      return result;
    }
  }
  // Probing decodes a little of the file; it is needed only when the header alone does not tell
  // the rate and the duration (raw AAC, AC-3, FLAC, ...).
  int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0 || format->streams[index]->codecpar->sample_rate <= 0 ||
      format->streams[index]->codecpar->ch_layout.nb_channels <= 0 ||
      format->streams[index]->duration == AV_NOPTS_VALUE) {
    if (avformat_find_stream_info(format, nullptr) < 0) return result;
    index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return result;
  }
  AVCodecParameters* parameters = format->streams[index]->codecpar;
  if (parameters->sample_rate <= 0) return result;
  result.sampleRate = parameters->sample_rate;
  result.channels = OutputChannels(parameters);
  result.frames = HeaderLength(path, format, index);
  if (result.frames < 0) result.frames = PacketScanFrames(format, index, result.sampleRate);
  return result;
}

namespace {

// Lengths measured by decoding, kept per file (by size and modification time) so that the deck
// opening a file the playlist has just measured does not decode it again.
struct CachedLength {
  qint64 size;
  qint64 modified;
  DemuxedLength length;
};
constexpr int kLengthCacheEntries = 4096;

// Never destroyed: a worker thread measuring a file may still use them while the program exits.
std::mutex& LengthCacheMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
QHash<QString, CachedLength>& LengthCache() {
  static auto* cache = new QHash<QString, CachedLength>;
  return *cache;
}

// WMA 1 and 2 in ASF, walked from the packets' own headers in the mapped file: FFmpeg reads and
// copies every packet to give the same count, which costs most of a first FileLengthMs.
// Anything unusual (error correction that spreads the audio, compressed payloads, a media object
// left incomplete, a data object that does not end on a packet) gives -1 and FFmpeg walks it.
namespace asf {

const uchar kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uchar kDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uchar kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uchar kStreamPropertiesGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uchar kAudioSpreadGuid[16] = {0x50, 0xCD, 0xC3, 0xBF, 0x8F, 0x61, 0xCF, 0x11, 0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20};
const uchar kNoErrorCorrectionGuid[16] = {0x00, 0x57, 0xFB, 0x20, 0x55, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

uint64_t U64(const uchar* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t U32(const uchar* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool StartsWithHeader(const uchar* d, int64_t size) { return size >= 16 && std::memcmp(d, kHeaderGuid, 16) == 0; }

struct Walk {
  int64_t frames = 0;   // superframe frame counts (or objects without the bit reservoir)
  int64_t objects = 0;  // media objects of at least the block size
};

// `d` is the whole file; `stream` the ASF stream number of the audio.
std::optional<Walk> WalkPackets(const uchar* d, int64_t size, int stream, int blockAlign, bool reservoir) {
  if (!StartsWithHeader(d, size) || size < 30) return std::nullopt;
  const uint64_t headerSize = U64(d + 16);
  if (headerSize < 30 || headerSize > static_cast<uint64_t>(size) - 50) return std::nullopt;
  int64_t packetSize = -1;
  bool streamSeen = false;
  for (uint64_t pos = 30; pos + 24 <= headerSize;) {
    const uchar* o = d + pos;
    const uint64_t objectSize = U64(o + 16);
    if (objectSize < 24 || objectSize > headerSize - pos) return std::nullopt;
    if (std::memcmp(o, kFilePropertiesGuid, 16) == 0) {
      if (objectSize < 104) return std::nullopt;
      const uint32_t minimum = U32(o + 92), maximum = U32(o + 96);
      if (minimum != maximum || minimum < 16) return std::nullopt;
      packetSize = minimum;
    } else if (std::memcmp(o, kStreamPropertiesGuid, 16) == 0) {
      if (objectSize < 78) return std::nullopt;
      if ((o[72] & 0x7F) == stream) {
        const uint64_t typeLength = U32(o + 64), correctionLength = U32(o + 68);
        if (78 + typeLength + correctionLength > objectSize) return std::nullopt;
        if (std::memcmp(o + 40, kAudioSpreadGuid, 16) == 0) {
          // A span above 1 interleaves the audio across packets (FFmpeg unscrambles it).
          if (correctionLength < 1 || o[78 + typeLength] > 1) return std::nullopt;
        } else if (std::memcmp(o + 40, kNoErrorCorrectionGuid, 16) != 0) {
          return std::nullopt;
        }
        streamSeen = true;
      }
    }
    pos += objectSize;
  }
  if (packetSize < 0 || !streamSeen) return std::nullopt;
  const uchar* data = d + headerSize;
  if (std::memcmp(data, kDataGuid, 16) != 0) return std::nullopt;
  const uint64_t dataSize = U64(data + 16);
  if (dataSize < 50 || dataSize > static_cast<uint64_t>(size) - headerSize || (dataSize - 50) % packetSize != 0)
    return std::nullopt;
  const int64_t packets = static_cast<int64_t>((dataSize - 50) / packetSize);

  Walk walk;
  int64_t objectSize = 0, received = 0;  // the media object being assembled
  int firstByte = 0;
  for (int64_t k = 0; k < packets; ++k) {
    const uchar* p = data + 50 + k * packetSize;
    int64_t i = 0;
    bool ok = true;
    // Reads a field of length type 0..3 (none, byte, word, dword) within the packet.
    const auto field = [&](int type) -> uint64_t {
      static constexpr int kBytes[4] = {0, 1, 2, 4};
      const int n = kBytes[type & 3];
      if (i + n > packetSize) {
        ok = false;
        return 0;
      }
      uint64_t v = 0;
      for (int b = n - 1; b >= 0; --b) v = (v << 8) | p[i + b];
      i += n;
      return v;
    };
    if (p[0] & 0x80) {
      // Error correction data: its length type must be 0, no opaque data follow, and its bytes
      // are zero (FFmpeg drops a packet whose are not).
      if (p[0] & 0x70) return std::nullopt;
      i = 1 + (p[0] & 0x0F);
      if (i > packetSize) return std::nullopt;
      for (int64_t b = 1; b < i; ++b)
        if (p[b] != 0) return std::nullopt;
    }
    const int lengthFlags = static_cast<int>(field(1));
    const int propertyFlags = static_cast<int>(field(1));
    if (!ok || (lengthFlags & 0x80)) return std::nullopt;
    const uint64_t packetLength = field(lengthFlags >> 5);
    field(lengthFlags >> 1);  // sequence
    const uint64_t padding = field(lengthFlags >> 3);
    field(3);  // send time
    field(2);  // duration
    if (!ok) return std::nullopt;
    int64_t end = packetSize;
    if (((lengthFlags >> 5) & 3) && packetLength != static_cast<uint64_t>(packetSize)) return std::nullopt;
    if (padding > static_cast<uint64_t>(end)) return std::nullopt;
    end -= static_cast<int64_t>(padding);
    const bool multiple = lengthFlags & 1;
    int payloads = 1, payloadLengthType = 0;
    if (multiple) {
      const int flags = static_cast<int>(field(1));
      payloads = flags & 0x3F;
      payloadLengthType = flags >> 6;
      if (!ok || payloadLengthType == 0) return std::nullopt;
    }
    for (int j = 0; j < payloads; ++j) {
      const int number = static_cast<int>(field(1)) & 0x7F;
      field(propertyFlags >> 4);  // media object number
      const uint64_t offset = field(propertyFlags >> 2);
      const uint64_t replicated = field(propertyFlags);
      if (!ok || replicated == 1 || i + static_cast<int64_t>(replicated) > end) return std::nullopt;  // compressed payloads
      const int64_t size8 = replicated >= 8 ? U32(p + i) : -1;
      i += static_cast<int64_t>(replicated);
      const int64_t length = multiple ? static_cast<int64_t>(field(payloadLengthType)) : end - i;
      if (!ok || length < 0 || i + length > end) return std::nullopt;
      if (number == stream) {
        if (size8 < 0 || length == 0) return std::nullopt;
        if (offset == 0) {
          if (received != objectSize) return std::nullopt;  // the previous object was left incomplete
          objectSize = size8;
          received = 0;
          firstByte = p[i];
        } else if (static_cast<int64_t>(offset) != received || size8 != objectSize) {
          return std::nullopt;
        }
        received += length;
        if (received > objectSize) return std::nullopt;
        if (received == objectSize && objectSize >= blockAlign) {
          walk.frames += reservoir ? (firstByte & 0x0F) : 1;
          ++walk.objects;
        }
      }
      i += length;
    }
  }
  if (received != objectSize) return std::nullopt;
  return walk;
}

}  // namespace asf

// The file mapped for a walk of its packets (none when it cannot be).
std::optional<asf::Walk> WalkAsfFile(const QString& path, int stream, int blockAlign, bool reservoir) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::optional<asf::Walk> walk;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    const size_t bytes = static_cast<size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      walk = asf::WalkPackets(static_cast<const uchar*>(mapped), status.st_size, stream, blockAlign, reservoir);
      ::munmap(mapped, bytes);
    }
  }
  ::close(fd);
  return walk;
}

// The frames the decoder gives: MP3 by the frame walk, anything else by decoding it through.
// WMA 1 and 2 without decoding: FFmpeg's decoder gives frame_len samples for every frame a
// packet's superframe header counts (one a packet without the bit reservoir), less one frame on
// the first packet (its first frame ends in the next) and its two frames of delay, plus the frame
// it flushes at the end; a packet shorter than the block size is refused whole. -1 for other
// codecs or when the stream's parameters leave a doubt.
int64_t WmaFrames(const QString& path, AVFormatContext* format, bool demuxerToo = true) {
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return -1;
  const AVCodecParameters* p = format->streams[index]->codecpar;
  const bool v1 = p->codec_id == AV_CODEC_ID_WMAV1;
  if ((!v1 && p->codec_id != AV_CODEC_ID_WMAV2) || p->block_align <= 0 || p->sample_rate <= 0 ||
      p->extradata_size < (v1 ? 4 : 6))
    return -1;
  const int flags2 = v1 ? (p->extradata[2] | (p->extradata[3] << 8)) : (p->extradata[4] | (p->extradata[5] << 8));
  const bool reservoir = (flags2 & 0x0002) != 0;
  const int rate = p->sample_rate;
  const int frameLenBits = rate <= 16000 ? 9 : (rate <= 22050 || (rate <= 32000 && v1)) ? 10 : 11;
  const int frameLength = 1 << frameLenBits;
  const auto fromCounts = [&](int64_t frames, int64_t packets) -> int64_t {
    if (packets == 0) return 0;
    const int64_t total = frames - (reservoir ? 1 : 0) - 2 + 1;
    return std::max<int64_t>(0, total) * frameLength;
  };
  if (const std::optional<asf::Walk> walk = WalkAsfFile(path, format->streams[index]->id, p->block_align, reservoir))
    return fromCounts(walk->frames, walk->objects);
  if (!demuxerToo) return -1;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return -1;
  int64_t frames = 0, packets = 0;
  int result;
  while ((result = av_read_frame(format, packet)) >= 0) {
    if (packet->stream_index == index && packet->size >= p->block_align) {
      frames += reservoir ? (packet->data[0] & 0x0F) : 1;
      ++packets;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (result != AVERROR_EOF) return -1;  // a read error: what decodes is the decoder's to say
  return fromCounts(frames, packets);
}

// The length from the headers and packets alone: MP3 by the frame walk, WMA 1 and 2 by their
// packets. None when only decoding tells it (or the file cannot be opened: `openFailed`).
std::optional<DemuxedLength> HeaderMeasuredLength(const QString& path, bool* openFailed) {
  DemuxedLength result;
  // An ASF file is opened as one without probing every demuxer on it.
  const AVInputFormat* given = nullptr;
  if (const int fd = OpenRegularFile(path); fd >= 0) {
    uchar head[16];
    if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && asf::StartsWithHeader(head, sizeof head))
      given = av_find_input_format("asf");
    ::close(fd);
  }
  FormatCloser closer{OpenInput(path, nullptr, given)};
  *openFailed = !closer.format;
  if (!closer.format) return std::nullopt;
  if (IsMp3(closer.format)) {
    const Mp3Frames frames = ScanMp3File(path);
    if (frames.valid && frames.frames > 0 && !frames.Doubtful()) {
      result.frames = frames.DecodedFrames();
      result.sampleRate = frames.sampleRate;
      result.channels = frames.channels;
      return result;
    }
  }
  if (std::strcmp(closer.format->iformat->name, "asf") == 0) {
    const int64_t wma = WmaFrames(path, closer.format);
    if (wma >= 0) {
      const AVCodecParameters* p = closer.format->streams[av_find_best_stream(closer.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)]->codecpar;
      result.frames = wma;
      result.sampleRate = p->sample_rate;
      result.channels = OutputChannels(p);
      return result;
    }
  }
  return std::nullopt;
}

// The frames the decoder gives, by decoding the file through.
DemuxedLength DecodeMeasuredLength(const QString& path) {
  DemuxedLength result;
  Error error = Error::Ok;
  std::unique_ptr<FileDecoder> decoder = FileDecoder::OpenUnmeasured(path, error);
  if (!decoder) return result;
  std::vector<float> scratch(8192 * static_cast<size_t>(decoder->Channels()));
  while (decoder->Read(scratch.data(), 8192) > 0) {
  }
  result.frames = decoder->Position();
  result.sampleRate = decoder->SampleRate();
  result.channels = decoder->Channels();
  return result;
}

}  // namespace

namespace {

std::optional<DemuxedLength> CachedLengthOf(const QString& path, const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(LengthCacheMutex());
  const auto it = LengthCache().constFind(path);
  if (it != LengthCache().constEnd() && it->size == stamp.size && it->modified == stamp.modified) return it->length;
  return std::nullopt;
}

}  // namespace

int64_t WmaPacketWalkFrames(const QString& path) {
  FormatCloser closer{OpenInput(path, nullptr, av_find_input_format("asf"))};
  return closer.format ? WmaFrames(path, closer.format, false) : -1;
}

std::optional<DemuxedLength> LengthWithoutDecoding(const QString& path, bool* openFailed) {
  if (openFailed) *openFailed = false;
  const std::optional<DemuxedLength> quick = QuickLength(path);
  if (quick) return quick;
  const FileStamp stamp = StampOfFile(path);
  if (std::optional<DemuxedLength> cached = CachedLengthOf(path, stamp)) return cached;
  bool failed = false;
  std::optional<DemuxedLength> length = HeaderMeasuredLength(path, &failed);
  if (openFailed) *openFailed = failed;
  return length;
}

DemuxedLength DecodedLength(const QString& path) {
  const std::optional<DemuxedLength> quick = QuickLength(path);
  if (quick) return *quick;
  const FileStamp stamp = StampOfFile(path);
  const qint64 size = stamp.size;
  const qint64 modified = stamp.modified;
  if (std::optional<DemuxedLength> cached = CachedLengthOf(path, stamp)) return *cached;
  bool openFailed = false;
  std::optional<DemuxedLength> headers = HeaderMeasuredLength(path, &openFailed);
  if (openFailed) return DemuxedLength{};
  DemuxedLength length = headers ? *headers : DecodeMeasuredLength(path);
  length.decoded = !headers;
  if (length.frames >= 0) {
    std::lock_guard<std::mutex> lock(LengthCacheMutex());
    if (LengthCache().size() >= kLengthCacheEntries) LengthCache().clear();
    LengthCache().insert(path, CachedLength{size, modified, length});
  }
  return length;
}

// ---- FileDecoder ----

std::unique_ptr<FileDecoder> FileDecoder::Open(const QString& path, Error& error) {
  return OpenWith(path, error, LengthMode::kExact);
}

std::unique_ptr<FileDecoder> FileDecoder::OpenUnmeasured(const QString& path, Error& error) {
  return OpenWith(path, error, LengthMode::kNone);
}

std::unique_ptr<FileDecoder> FileDecoder::Open(const QString& path, LengthMode mode, Error& error) {
  return OpenWith(path, error, mode);
}

std::unique_ptr<FileDecoder> FileDecoder::OpenWith(const QString& path, Error& error, LengthMode mode) {
  std::unique_ptr<FileDecoder> decoder(new FileDecoder());
  decoder->path_ = path;
  decoder->lengthMode_ = mode;
  if (!decoder->OpenFile(path, error) || !decoder->OpenCodec(error)) return nullptr;
  // The first frame tells where sample 0 is in the stream's timestamps, and proves the file decodes.
  if (!decoder->DecodeMore() || decoder->pendingFrames() == 0) {
    error = decoder->failed_ ? Error::Decode : Error::FileFormat;
    return nullptr;
  }
  error = Error::Ok;
  return decoder;
}

FileDecoder::~FileDecoder() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  swr_free(&swr_);
  avcodec_free_context(&codec_);
  if (format_) avformat_close_input(&format_);
}

bool FileDecoder::OpenFile(const QString& path, Error& error) {
  bool openError = false;
  format_ = OpenInput(path, &openError);
  if (!format_) {
    error = openError ? Error::FileOpen : Error::FileFormat;
    return false;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) {
    error = Error::FileFormat;
    return false;
  }
  streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (streamIndex_ < 0) {
    error = streamIndex_ == AVERROR_DECODER_NOT_FOUND ? Error::Codec : Error::FileFormat;
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
  return true;
}

bool FileDecoder::OpenCodec(Error& error) {
  AVStream* stream = format_->streams[streamIndex_];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    error = Error::Codec;
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!codec_ || !frame_ || !packet_) {
    error = Error::Memory;
    return false;
  }
  if (avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
    error = Error::Codec;
    return false;
  }
  codec_->pkt_timebase = stream->time_base;
  codec_->thread_count = 1;
  if (avcodec_open2(codec_, codec, nullptr) < 0) {
    error = Error::Codec;
    return false;
  }
  sampleRate_ = codec_->sample_rate > 0 ? codec_->sample_rate : stream->codecpar->sample_rate;
  if (sampleRate_ <= 0) {
    error = Error::FileFormat;
    return false;
  }
  channels_ = OutputChannels(stream->codecpar);
  fileChannels_ = std::max(1, stream->codecpar->ch_layout.nb_channels);
  decoderName_ = QString::fromLatin1(codec->name);
  isOgg_ = format_->iformat && std::strcmp(format_->iformat->name, "ogg") == 0;
  int64_t walkedFrames = -1;  // a damaged MP3's frame walk: an estimate of its length
  if (IsMp3(format_)) {
    const Mp3Frames frames = ScanMp3File(path_, &mp3Offsets_);
    if (frames.valid) walkedFrames = frames.DecodedFrames();
    // Damaged bytes before or between frames make the decoder lose frames there: the frame
    // index no longer tells positions (nor do a VBR file's timestamps), so seeks decode from the
    // start, and the length is measured by decoding.
    if (frames.valid && !frames.Doubtful()) {
      isMp3_ = true;
      lengthFrames_ = frames.DecodedFrames();
      mp3SamplesPerFrame_ = frames.samplesPerFrame;
      mp3StartSkip_ = frames.StartSkip();
    } else {
      mp3Offsets_.clear();
      seekFromStart_ = true;
    }
  }
  if (!isMp3_ && lengthMode_ == LengthMode::kExact) {
    const DemuxedLength length = DecodedLength(path_);  // on its own context
    lengthFrames_ = length.frames;
    measuredByDecoding_ = length.decoded;
    if (length.links > 1) seekFromStart_ = true;
  } else if (!isMp3_ && lengthMode_ == LengthMode::kEstimated) {
    const std::optional<DemuxedLength> length = LengthWithoutDecoding(path_);
    if (length) {
      lengthFrames_ = length->frames;
      measuredByDecoding_ = length->decoded;
      if (length->links > 1) seekFromStart_ = true;
    } else {
      measuredByDecoding_ = true;
      // What the container says (a duration, or one from the bit rate) until it is measured.
      lengthExact_ = false;
      if (walkedFrames > 0)
        lengthFrames_ = walkedFrames;
      else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        lengthFrames_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, sampleRate_});
      else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
        lengthFrames_ = av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, sampleRate_});
    }
  }
  coarseTimestamps_ = stream->time_base.den / std::max(1, stream->time_base.num) < sampleRate_;
  if (lengthFrames_ < 0) lengthFrames_ = 0;
  return true;
}

int64_t FileDecoder::FrameIndexOf(int64_t pts) const {
  const AVRational timeBase = format_->streams[streamIndex_]->time_base;
  const int64_t index = av_rescale_q_rnd(pts - basePts_, timeBase, AVRational{1, sampleRate_},
                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  if (snapFrames_ <= 1) return index;
  return (index + snapFrames_ / 2) / snapFrames_ * snapFrames_;
}

bool FileDecoder::AppendFrame(AVFrame* frame) {
  const int inChannels = frame->ch_layout.nb_channels;
  if (frame->nb_samples <= 0 || inChannels <= 0) return true;
  const uint64_t inLayout = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
  if (!swr_ || frame->format != swrInFormat_ || frame->sample_rate != swrInRate_ ||
      inLayout != swrInLayout_ || inChannels != swrInChannels_) {
    // A link of a chained Ogg file at another rate leaves its last samples in the converter.
    if (!DrainResampler()) return false;
    swr_free(&swr_);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels_);
    AVChannelLayout inLayoutCopy{};  // zeroed: the copy frees what the destination holds
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&inLayoutCopy, inChannels);
    else
      av_channel_layout_copy(&inLayoutCopy, &frame->ch_layout);
    // The converter interleaves, converts to float and mixes down; it resamples only a link of a
    // chained file whose rate differs from the first link's (the stream's own rate).
    const int inRate = frame->sample_rate > 0 ? frame->sample_rate : sampleRate_;
    const int result = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate_, &inLayoutCopy,
                                           static_cast<AVSampleFormat>(frame->format), inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayoutCopy);
    av_channel_layout_uninit(&outLayout);
    if (result < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return false;
    }
    swrInFormat_ = frame->format;
    swrInRate_ = inRate;
    swrInLayout_ = inLayout;
    swrInChannels_ = inChannels;
  }
  // The first packet of a later link of a chained Ogg file decodes to samples before that link's
  // sample 0 (negative timestamps), which a player drops as it drops them in the first link.
  int skip = 0;
  if (isOgg_ && frame->best_effort_timestamp != AV_NOPTS_VALUE && frame->best_effort_timestamp < 0 && frame->sample_rate > 0) {
    const int64_t before = av_rescale_q(-frame->best_effort_timestamp, format_->streams[streamIndex_]->time_base,
                                        AVRational{1, frame->sample_rate});
    skip = static_cast<int>(std::min<int64_t>(before, frame->nb_samples));
  }
  if (skip >= frame->nb_samples) return true;
  const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) != 0;
  const int planes = planar ? inChannels : 1;
  if (planes > static_cast<int>(planePointers_.size())) planePointers_.resize(static_cast<size_t>(planes));
  for (int p = 0; p < planes; ++p)
    planePointers_[static_cast<size_t>(p)] = frame->extended_data[p] + static_cast<size_t>(skip) * bytes * (planar ? 1 : inChannels);
  return Convert(planePointers_.data(), frame->nb_samples - skip);
}

bool FileDecoder::DrainResampler() {
  if (!swr_ || swrInRate_ == sampleRate_) return true;
  return Convert(nullptr, 0);
}

bool FileDecoder::Convert(const uint8_t** in, int samples) {
  // Compact what has been read before growing the buffer.
  if (pendingOffset_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_));
    pendingOffset_ = 0;
  }
  const int room = swr_get_out_samples(swr_, samples);
  if (room <= 0) return room == 0;
  const size_t old = pending_.size();
  pending_.resize(old + static_cast<size_t>(room) * channels_);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + old);
  const int converted = swr_convert(swr_, &out, room, in, samples);
  if (converted < 0) {
    pending_.resize(old);
    return false;
  }
  // Samples before the start of the audio (an MP3 seek that starts decoding at the first frame,
  // inside the encoder's delay).
  const int64_t dropped = std::min<int64_t>(converted, std::max<int64_t>(0, -decodedEnd_));
  decodedEnd_ += dropped;
  int64_t kept = converted - dropped;
  float* first = pending_.data() + old;
  if (dropped > 0 && kept > 0)
    std::memmove(first, first + dropped * channels_, static_cast<size_t>(kept) * channels_ * sizeof(float));
  // After a byte seek the demuxer no longer trims the encoder's padding: the frame walk knows
  // where the audio ends.
  if (isMp3_ && lengthFrames_ > 0 && decodedEnd_ + kept > lengthFrames_) kept = std::max<int64_t>(0, lengthFrames_ - decodedEnd_);
  pending_.resize(old + static_cast<size_t>(kept) * channels_);
  decodedEnd_ += kept;
  return true;
}

bool FileDecoder::DecodeMore() {
  if (atEnd_) return false;
  int errors = 0;
  for (;;) {
    int result = avcodec_receive_frame(codec_, frame_);
    if (result == 0) {
      if (basePts_ == INT64_MIN) {
        basePts_ = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : 0;
        decodedEnd_ = 0;
        // Timestamps coarser than a sample (ASF's milliseconds) are snapped to whole codec
        // frames, which such codecs (WMA) keep at one size.
        if (coarseTimestamps_) snapFrames_ = frame_->nb_samples;
      }
      const bool ok = AppendFrame(frame_);
      av_frame_unref(frame_);
      if (!ok) {
        failed_ = true;
        atEnd_ = true;
        return false;
      }
      return true;
    }
    if (result == AVERROR_EOF) {
      atEnd_ = true;
      const size_t before = pending_.size() - pendingOffset_;
      if (!DrainResampler()) failed_ = true;
      swr_free(&swr_);  // a seek starts with a fresh converter
      return pending_.size() - pendingOffset_ > before;
    }
    if (result != AVERROR(EAGAIN)) {
      if (++errors > kMaxConsecutiveErrors) {
        failed_ = true;
        atEnd_ = true;
        return false;
      }
    }
    if (flushed_) {
      atEnd_ = true;
      return false;
    }
    result = av_read_frame(format_, packet_);
    if (result < 0) {
      // End of file, or a read error of a truncated or vanished file: what was decoded stands.
      if (result != AVERROR_EOF && result != AVERROR(EAGAIN)) failed_ = true;
      avcodec_send_packet(codec_, nullptr);
      flushed_ = true;
      continue;
    }
    if (packet_->stream_index == streamIndex_) {
      if (byteSeeked_) DropSkipSideData(packet_);
      result = avcodec_send_packet(codec_, packet_);
      if (result < 0 && result != AVERROR(EAGAIN)) {
        if (++errors > kMaxConsecutiveErrors) {
          av_packet_unref(packet_);
          failed_ = true;
          atEnd_ = true;
          return false;
        }
      } else {
        errors = 0;
      }
    }
    av_packet_unref(packet_);
  }
}

int FileDecoder::Read(float* out, int frames) {
  int written = 0;
  while (written < frames) {
    if (pendingFrames() == 0) {
      pending_.clear();
      pendingOffset_ = 0;
      if (!DecodeMore()) break;
      continue;
    }
    const int take = std::min(frames - written, pendingFrames());
    const size_t count = static_cast<size_t>(take) * channels_;
    std::memcpy(out + static_cast<size_t>(written) * channels_, pending_.data() + pendingOffset_,
                count * sizeof(float));
    pendingOffset_ += count;
    written += take;
  }
  position_ += written;
  return written;
}

bool FileDecoder::Seek(int64_t target) {
  if (target < 0) target = 0;
  // Close ahead of the decoder: decode forward and drop (exact and cheap).
  const int64_t forwardLimit = static_cast<int64_t>(sampleRate_) * 2;
  if (target >= position_ && target - position_ <= forwardLimit && !failed_) {
    std::vector<float> scratch(4096 * static_cast<size_t>(channels_));
    while (position_ < target) {
      const int want = static_cast<int>(std::min<int64_t>(4096, target - position_));
      if (Read(scratch.data(), want) == 0) return position_ == target;
    }
    return true;
  }

  if (isMp3_ && SeekMp3(target)) return true;

  // The links of a chained file each start their timestamps again, and the decoder has taken the
  // set-up of the later ones; an MP3 with damaged bytes has lost frames: only decoding again from
  // the start tells where a sample is.
  if (seekFromStart_) return SeekByDecodingFromStart(target);

  // FFmpeg's Ogg demuxer keeps state across seeks that makes a later seek land where its
  // timestamps are wrong; the first seek of a freshly opened demuxer is exact, so every seek
  // starts from one.
  ReopenDemuxer();
  AVStream* stream = format_->streams[streamIndex_];
  const int64_t preroll = std::max<int64_t>(4 * 1152, sampleRate_ / 10);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // From the start on the last attempt (or when the target is near it): always exact.
    const bool fromStart = attempt == 3 || target <= preroll;
    int64_t seekFrame = fromStart ? 0 : target - preroll * (1LL << attempt * 2);
    if (seekFrame < 0) seekFrame = 0;
    const int64_t ts = basePts_ + av_rescale_q(seekFrame, AVRational{1, sampleRate_}, stream->time_base);
    const int64_t startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int result;
    if (fromStart)
      result = av_seek_frame(format_, streamIndex_, std::min(startTs, basePts_), AVSEEK_FLAG_BACKWARD);
    else
      result = av_seek_frame(format_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (result < 0 && !fromStart) continue;
    if (result < 0) {
      atEnd_ = true;
      return false;
    }
    avcodec_flush_buffers(codec_);
    swr_free(&swr_);
    byteSeeked_ = false;
    pending_.clear();
    pendingOffset_ = 0;
    atEnd_ = false;
    flushed_ = false;
    // Find the first frame with a timestamp: it says where the decoder now is.
    bool placed = false;
    for (;;) {
      int receive = avcodec_receive_frame(codec_, frame_);
      if (receive == 0) {
        if (frame_->best_effort_timestamp == AV_NOPTS_VALUE && !fromStart) {
          av_frame_unref(frame_);
          continue;
        }
        decodedEnd_ = fromStart ? 0 : FrameIndexOf(frame_->best_effort_timestamp);
        const bool ok = AppendFrame(frame_);
        av_frame_unref(frame_);
        if (!ok) break;
        placed = true;
        break;
      }
      if (receive != AVERROR(EAGAIN) || flushed_) break;
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(codec_, nullptr);
        flushed_ = true;
        continue;
      }
      if (packet_->stream_index == streamIndex_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
    if (!placed) {
      if (fromStart) break;
      continue;
    }
    const int64_t start = decodedEnd_ - pendingFrames();
    if (start > target && !fromStart) continue;  // landed after the target: go further back
    // Drop what lies before the target.
    position_ = start;
    std::vector<float> scratch(4096 * static_cast<size_t>(channels_));
    while (position_ < target) {
      const int want = static_cast<int>(std::min<int64_t>(4096, target - position_));
      if (Read(scratch.data(), want) == 0) break;
    }
    if (position_ < target) {
      atEnd_ = true;
      return false;  // beyond the end
    }
    return true;
  }
  atEnd_ = true;
  pending_.clear();
  pendingOffset_ = 0;
  return false;
}

bool FileDecoder::SeekByDecodingFromStart(int64_t target) {
  ReopenDemuxer();
  AVStream* stream = format_->streams[streamIndex_];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* fresh = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!fresh || avcodec_parameters_to_context(fresh, stream->codecpar) < 0 ||
      (fresh->pkt_timebase = stream->time_base, fresh->thread_count = 1, avcodec_open2(fresh, codec, nullptr) < 0)) {
    avcodec_free_context(&fresh);
    atEnd_ = true;
    return false;
  }
  avcodec_free_context(&codec_);
  codec_ = fresh;
  swr_free(&swr_);
  pending_.clear();
  pendingOffset_ = 0;
  atEnd_ = false;
  flushed_ = false;
  failed_ = false;
  basePts_ = INT64_MIN;
  decodedEnd_ = 0;
  position_ = 0;
  if (!DropUntil(target) || position_ != target) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void FileDecoder::ReopenDemuxer() {
  AVFormatContext* fresh = OpenInput(path_);
  if (!fresh) return;  // the file has gone: the old demuxer carries on
  // The same file still: a file replaced under the same name carries on with the old demuxer.
  if (avformat_find_stream_info(fresh, nullptr) < 0 || streamIndex_ >= static_cast<int>(fresh->nb_streams) ||
      fresh->streams[streamIndex_]->codecpar->codec_id != format_->streams[streamIndex_]->codecpar->codec_id ||
      avio_size(fresh->pb) != avio_size(format_->pb)) {
    avformat_close_input(&fresh);
    return;
  }
  for (unsigned i = 0; i < fresh->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex_) fresh->streams[i]->discard = AVDISCARD_ALL;
  avformat_close_input(&format_);
  format_ = fresh;
}

// After a byte seek the demuxer's timestamps restart from 0, so the trimming it attaches to
// packets (meant for the first and last frames of the file) would land on the wrong ones.
void FileDecoder::DropSkipSideData(AVPacket* packet) {
  size_t size = 0;
  if (uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size))
    std::memset(side, 0, std::min<size_t>(size, 8));
}

bool FileDecoder::DropUntil(int64_t target) {
  std::vector<float> scratch(4096 * static_cast<size_t>(channels_));
  while (position_ < target) {
    const int want = static_cast<int>(std::min<int64_t>(4096, target - position_));
    if (Read(scratch.data(), want) == 0) return false;
  }
  return true;
}

// MP3 by the frame walk's byte offsets: the frame a few before the target is found exactly, the
// decoder starts there (the frames in between refill its bit reservoir) and what comes before the
// target is dropped. Timestamps are not trusted: a VBR file's are estimates.
bool FileDecoder::SeekMp3(int64_t target) {
  const int spf = mp3SamplesPerFrame_;
  if (spf <= 0 || mp3Offsets_.empty()) return false;
  const int64_t raw = target + mp3StartSkip_;
  // Far enough back that the bit reservoir (up to 511 bytes of earlier frames) and the filter
  // bank's history are whole again when the target frame is decoded: four frames and 2 KiB.
  const int64_t wanted = raw / spf;
  if (wanted >= static_cast<int64_t>(mp3Offsets_.size())) return false;
  int64_t first = wanted - 4;
  while (first > 0 && mp3Offsets_[static_cast<size_t>(wanted)] - mp3Offsets_[static_cast<size_t>(first)] < 2048) --first;
  // From the first frame on, the encoder's delay is dropped here (the demuxer's trimming is off
  // after a byte seek): the timestamps of a seek to the start would be estimates of a VBR file.
  if (first < 0) first = 0;
  if (av_seek_frame(format_, streamIndex_, mp3Offsets_[static_cast<size_t>(first)], AVSEEK_FLAG_BYTE) < 0) return false;
  avcodec_flush_buffers(codec_);
  swr_free(&swr_);
  pending_.clear();
  pendingOffset_ = 0;
  atEnd_ = false;
  flushed_ = false;
  bool placed = false;
  for (int packets = 0; packets < 64 && !placed; ++packets) {
    if (av_read_frame(format_, packet_) < 0) break;
    if (packet_->stream_index != streamIndex_) {
      av_packet_unref(packet_);
      continue;
    }
    const auto it = std::lower_bound(mp3Offsets_.begin(), mp3Offsets_.end(), packet_->pos);
    const bool known = it != mp3Offsets_.end() && *it == packet_->pos;
    if (known) {
      byteSeeked_ = true;
      DropSkipSideData(packet_);
      decodedEnd_ = static_cast<int64_t>(it - mp3Offsets_.begin()) * spf - mp3StartSkip_;
      if (avcodec_send_packet(codec_, packet_) >= 0) placed = true;
    }
    av_packet_unref(packet_);
  }
  if (!placed) return false;
  // Every frame decoded from here continues the count; a frame the decoder trimmed would break it.
  if (avcodec_receive_frame(codec_, frame_) != 0 || frame_->nb_samples != spf) {
    av_frame_unref(frame_);
    return false;
  }
  const bool ok = AppendFrame(frame_);
  av_frame_unref(frame_);
  if (!ok) return false;
  position_ = decodedEnd_ - pendingFrames();
  if (!DropUntil(target) || position_ != target) {
    atEnd_ = true;
    return false;
  }
  return true;
}

}  // namespace audio
