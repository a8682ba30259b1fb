#pragma once
// Ogg pages (RFC 3533): the page header, the page checksum, and a reader of one packet that may
// continue over several pages.
#include <QByteArray>
#include <cstdint>
#include <vector>

#include "common/tags/byte_source.h"

struct OggPage {
  int64_t position = 0;
  uint8_t version = 0;
  uint8_t flags = 0;  // 0x01 continued packet, 0x02 first page, 0x04 last page
  uint64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  uint32_t checksum = 0;
  int segmentCount = 0;
  unsigned char lacing[255] = {};

  int64_t HeaderSize() const { return 27 + segmentCount; }
  int64_t BodySize() const;
  int64_t End() const { return position + HeaderSize() + BodySize(); }
};

constexpr uint8_t kOggContinued = 0x01;
constexpr uint8_t kOggLastPage = 0x04;

// Reads the page header at `position`: "OggS" and the whole header with its lacing table must be
// there (the body is not checked). False otherwise.
bool ReadOggPage(ByteSource& source, int64_t position, OggPage& page);

// The Ogg CRC-32: polynomial 04C11DB7, initial value 0, no reflection, no final inversion.
uint32_t OggCrc(const char* data, int64_t size, uint32_t crc = 0);

// The 27 + n header bytes of `page` as stored, with `checksum` in its field.
QByteArray OggPageHeaderBytes(const OggPage& page, uint32_t checksum);
// Header and body with the checksum computed and stored.
QByteArray OggPageBytes(OggPage page, const QByteArray& body);

// The bytes of one packet that starts with the first segment of a page and may continue on the
// following pages (each must be a continuation page of the same stream).
class OggPacketReader {
 public:
  // Where the packet ends: on page `pages.back()`, after lacing value `endSegment`, which is
  // `endBodyOffset` bytes into that page's body.
  struct Extent {
    std::vector<OggPage> pages;
    int endSegment = -1;
    int64_t endBodyOffset = 0;
    bool complete = false;  // false when the pages ran out (or broke off) before the packet ended
  };

  OggPacketReader(ByteSource& source, const OggPage& first);

  const Extent& Layout() const { return extent_; }
  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  int64_t Remaining() const { return size_ - position_; }
  // Copies up to `count` bytes (short at the end of the packet or on an I/O error).
  int64_t Read(char* out, int64_t count);
  QByteArray Read(int64_t count);
  int64_t Skip(int64_t count);

 private:
  struct Chunk {
    int64_t filePosition;
    int64_t size;
  };
  ByteSource& source_;
  Extent extent_;
  std::vector<Chunk> chunks_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  size_t chunk_ = 0;        // chunk holding position_
  int64_t chunkOffset_ = 0; // position_ within that chunk
};
