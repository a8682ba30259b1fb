#pragma once
// The common shape of the tag and stream-info readers: reset, read a file (or bytes) and keep
// the results until the next reset or read. A read always starts with a reset, so a failed read
// leaves empty results. Files are opened read-only. Readers are single-threaded objects.
#include <QString>

#include "common/tags/byte_source.h"

class TagReader {
 public:
  virtual ~TagReader() = default;
  // Every result back to its empty value.
  virtual void ResetData() = 0;
  // Reads from the start of `source`; true on success (see each reader for what success means).
  virtual bool ReadFromSource(ByteSource& source) = 0;
  // Opens `path` read-only and reads it; a file that cannot be opened is a failure.
  virtual bool ReadFromFile(const QString& path);

  // The I/O error met by the last read ("" when none): a file that could not be opened or read.
  const QString& IoError() const { return ioError_; }

 protected:
  QString ioError_;
};

// "Unknown", "Mono", "Stereo" by channel count (any count other than 1 or 2 is "Unknown").
QString ChannelCountText(int channels);
