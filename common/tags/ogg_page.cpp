/*
 * Parses and builds Ogg pages and reads one packet as a continuous run of bytes, even when it
 * spans pages. ReadOggPage supplies the header and lacing values; the OggPacketReader constructor
 * follows them from page to page and records file ranges as chunks, without loading the body. Read
 * and Skip then move one shared position forward through those chunks, fetching bytes on demand,
 * so the source must outlive the reader.
 */
#include "common/tags/ogg_page.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    // Shifts out the top bit first, matching OggCrc, which indexes the table with the high byte of
    // the running value.
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

}  // namespace

int64_t OggPage::BodySize() const {
  int64_t size = 0;
  for (int i = 0; i < segmentCount; ++i) size += lacing[i];
  return size;
}

bool ReadOggPage(ByteSource& source, int64_t position, OggPage& page) {
  char header[27];
  if (source.ReadAt(position, header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0) return false;
  // The caller's page stays untouched when the header is short or lacks the mark, but is already
  // overwritten if the lacing table proves short.
  page = OggPage();
  page.position = position;
  page.version = static_cast<uint8_t>(header[4]);
  page.flags = static_cast<uint8_t>(header[5]);
  page.granule = ReadLe64(header + 6);
  page.serial = ReadLe32(header + 14);
  page.sequence = ReadLe32(header + 18);
  page.checksum = ReadLe32(header + 22);
  page.segmentCount = static_cast<unsigned char>(header[26]);
  return source.ReadAt(position + 27, page.lacing, page.segmentCount) == page.segmentCount;
}

uint32_t OggCrc(const char* data, int64_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  for (int64_t i = 0; i < size; ++i)
    crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(data[i])) & 0xFF];
  return crc;
}

QByteArray OggPageHeaderBytes(const OggPage& page, uint32_t checksum) {
  QByteArray h(static_cast<qsizetype>(page.HeaderSize()), '\0');
  std::memcpy(h.data(), "OggS", 4);
  h[4] = static_cast<char>(page.version);
  h[5] = static_cast<char>(page.flags);
  WriteLe64(h.data() + 6, page.granule);
  WriteLe32(h.data() + 14, page.serial);
  WriteLe32(h.data() + 18, page.sequence);
  WriteLe32(h.data() + 22, checksum);
  h[26] = static_cast<char>(page.segmentCount);
  std::memcpy(h.data() + 27, page.lacing, static_cast<size_t>(page.segmentCount));
  return h;
}

QByteArray OggPageBytes(OggPage page, const QByteArray& body) {
  QByteArray bytes = OggPageHeaderBytes(page, 0) + body;
  // The checksum covers the whole page with its own field zero, so it is computed over the
  // finished bytes and stored last.
  WriteLe32(bytes.data() + 22, OggCrc(bytes.constData(), bytes.size()));
  return bytes;
}

OggPacketReader::OggPacketReader(ByteSource& source, const OggPage& first) : source_(source) {
  OggPage page = first;
  for (;;) {
    extent_.pages.push_back(page);
    const int64_t bodyStart = page.position + page.HeaderSize();
    int64_t onPage = 0;
    for (int i = 0; i < page.segmentCount; ++i) {
      onPage += page.lacing[i];
      // A value below 255 ends the packet: 255, 255, 10 makes 520 bytes, and 255, 0 exactly 255.
      // Later segments on the page belong to other packets.
      if (page.lacing[i] < 255) {
        extent_.endSegment = i;
        extent_.endBodyOffset = onPage;
        extent_.complete = true;
        break;
      }
    }
    if (onPage > 0) chunks_.push_back({bodyStart, onPage});
    size_ += onPage;
    if (extent_.complete) break;
    // The packet goes on: the next page must continue it, in the same stream.
    OggPage next;
    const int64_t nextPosition = bodyStart + onPage;
    if (nextPosition >= source.Size() || !ReadOggPage(source, nextPosition, next) ||
        !(next.flags & kOggContinued) || next.serial != first.serial)
      break;
    page = next;
  }
  // The bytes must be in the file; a truncated page shortens the packet.
  int64_t kept = 0;
  // With 1500 bytes of the file left, a 4000-byte chunk shrinks to 1500, the chunks after it are
  // dropped and the packet counts as incomplete.
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const int64_t available = std::max<int64_t>(0, source.Size() - chunks_[i].filePosition);
    if (available < chunks_[i].size) {
      chunks_[i].size = available;
      chunks_.resize(i + 1);
      extent_.complete = false;
      kept += available;
      break;
    }
    kept += chunks_[i].size;
  }
  size_ = kept;
}

int64_t OggPacketReader::Read(char* out, int64_t count) {
  int64_t done = 0;
  while (done < count && chunk_ < chunks_.size()) {
    const Chunk& c = chunks_[chunk_];
    const int64_t n = std::min(count - done, c.size - chunkOffset_);
    if (out) {
      const int64_t got = source_.ReadAt(c.filePosition + chunkOffset_, out + done, n);
      if (got != n) {
        // An I/O error or a file that shrank: the packet ends here.
        chunk_ = chunks_.size();
        // Equal size and position, with chunk_ past the end, make every later read return nothing.
        size_ = position_ + std::max<int64_t>(got, 0);
        position_ = size_;
        return done + std::max<int64_t>(got, 0);
      }
    }
    done += n;
    position_ += n;
    chunkOffset_ += n;
    if (chunkOffset_ == c.size) {
      ++chunk_;
      chunkOffset_ = 0;
    }
  }
  return done;
}

QByteArray OggPacketReader::Read(int64_t count) {
  // Clamping comes before the allocation, so an oversized count reserves no more than the packet
  // has left.
  count = std::clamp<int64_t>(count, 0, Remaining());
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  bytes.truncate(static_cast<qsizetype>(Read(bytes.data(), count)));
  return bytes;
}

// A null target advances the position without reading the source.
int64_t OggPacketReader::Skip(int64_t count) { return Read(nullptr, std::clamp<int64_t>(count, 0, Remaining())); }
