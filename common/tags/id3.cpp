/*
 * Detects ID3v1 and ID3v2 tags and works out how many bytes an ID3v2 tag takes. ReadFromFile opens
 * the path and hands the source to the virtual ReadFromSource, in which both ID3 readers reset
 * themselves before reading. Their true result means only that the bytes could be read; Exists()
 * tells whether a tag was there.
 */
#include "common/tags/id3.h"

#include <cstring>

bool TagReader::ReadFromFile(const QString& path) {
  ResetData();
  ioError_.clear();
  FileSource file;
  if (file.Open(path) != FileSource::OpenResult::Opened) {
    ioError_ = file.Error().isEmpty() ? QStringLiteral("file not found") : file.Error();
    return false;
  }
  const bool ok = ReadFromSource(file);
  if (file.Failed() && ioError_.isEmpty()) ioError_ = file.Error();
  return ok;
}

QString ChannelCountText(int channels) {
  switch (channels) {
    case 1: return QStringLiteral("Mono");
    case 2: return QStringLiteral("Stereo");
    default: return QStringLiteral("Unknown");
  }
}

int64_t Id3v2TagSize(const char* header, int64_t fileLength) {
  if (std::memcmp(header, "ID3", 3) != 0) return 0;
  int64_t size = 0;
  // Seven bits count in each size byte, high byte first: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, and
  // 267 with the header.
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(header[i]) & 0x7F);
  size += (static_cast<unsigned char>(header[5]) & 0x10) ? 20 : 10;
  return size > fileLength ? 0 : size;
}

void TID3v2::ResetData() {
  exists_ = false;
  version_ = 0;
  size_ = 0;
}

bool TID3v2::ReadFromSource(ByteSource& source) {
  ResetData();
  char header[10];
  if (source.ReadAt(0, header, 10) != 10) return false;
  if (std::memcmp(header, "ID3", 3) != 0) return true;
  exists_ = true;
  version_ = static_cast<uint8_t>(header[3]);
  size_ = Id3v2TagSize(header, source.Size());
  return true;
}

void TID3v1::ResetData() {
  exists_ = false;
  version_ = 0;
}

bool TID3v1::ReadFromSource(ByteSource& source) {
  ResetData();
  const int64_t size = source.Size();
  if (size < 128) return false;
  char tag[128];
  if (source.ReadAt(size - 128, tag, 128) != 128) return false;
  if (std::memcmp(tag, "TAG", 3) != 0) return true;
  exists_ = true;
  const char b125 = tag[125], b126 = tag[126];
  // Bytes 0, 5 give 11; 0, 0 give 10.
  version_ = ((b125 == 0 && b126 != 0) || (b125 == ' ' && b126 != ' ')) ? 11 : 10;
  return true;
}
