#pragma once
// The two ID3 readers: the ID3v2 tag at the start of a file (used for its size, to skip it) and
// the presence of an ID3v1 tag in the last 128 bytes.
#include <cstdint>

#include "common/tags/tag_reader.h"

class TID3v2 : public TagReader {
 public:
  void ResetData() override;
  // False when fewer than 10 bytes can be read. A header whose size exceeds the file gives size 0.
  bool ReadFromSource(ByteSource& source) override;

  bool Exists() const { return exists_; }
  uint8_t Version() const { return version_; }
  // Whole tag in bytes: the 28-bit header size + 10, or + 20 with the footer flag.
  int64_t Size() const { return size_; }

 private:
  bool exists_ = false;
  uint8_t version_ = 0;
  int64_t size_ = 0;
};

// The ID3v2 size of the 10 header bytes (0 when they are not "ID3..." or the tag would be
// larger than `fileLength`).
int64_t Id3v2TagSize(const char* header10, int64_t fileLength);

class TID3v1 : public TagReader {
 public:
  void ResetData() override;
  // False when the last 128 bytes cannot be read (a file shorter than 128 bytes).
  bool ReadFromSource(ByteSource& source) override;

  bool Exists() const { return exists_; }
  // 10 for version 1.0, 11 for 1.1 (a track byte after a zero, or after a space).
  int Version() const { return version_; }

 private:
  bool exists_ = false;
  int version_ = 0;
};
