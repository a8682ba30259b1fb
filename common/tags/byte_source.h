#pragma once
// Random-access byte input for the tag readers: a read-only file or a block of memory (the
// fuzz targets). Reads past the end are short, never errors; an I/O error is remembered with
// the system's reason. Not thread-safe; one reader uses one source at a time.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() const = 0;
  // Copies up to `count` bytes from `position` into `buffer`; returns the number copied (fewer at
  // the end of the data, 0 past it) or -1 on an I/O error (see Error()).
  virtual int64_t ReadAt(int64_t position, void* buffer, int64_t count) = 0;
  // The bytes at [position, position + count), short at the end; empty on an I/O error.
  QByteArray Read(int64_t position, int64_t count);
  bool Failed() const { return !error_.isEmpty(); }
  const QString& Error() const { return error_; }

 protected:
  QString error_;
};

// A regular file opened read-only (shared with other readers and writers).
class FileSource : public ByteSource {
 public:
  enum class OpenResult { Opened, Missing, Failed };
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Missing when nothing is there or the path names a directory or another non-regular file
  // (never opened, so a FIFO cannot block); Failed when it exists but cannot be opened.
  OpenResult Open(const QString& path);
  void Close();
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t position, void* buffer, int64_t count) override;

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// Bytes in memory (not copied: the data must outlive the source).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArrayView data) : data_(data) {}
  int64_t Size() const override { return data_.size(); }
  int64_t ReadAt(int64_t position, void* buffer, int64_t count) override;

 private:
  QByteArrayView data_;
};

// Little- and big-endian numbers from raw bytes (the caller checks the bounds).
inline uint16_t ReadLe16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t ReadLe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t ReadLe64(const char* p) {
  return static_cast<uint64_t>(ReadLe32(p)) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32);
}
inline uint32_t ReadBe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}
inline void WriteLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
inline void WriteLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void WriteLe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
