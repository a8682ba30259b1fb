/*
 * Answers catalogue requests for track details from the files themselves: tags, length, and artist
 * and title parsed from the path. Callers get one shared object through SystemTrackInfo and see
 * only the TrackInfoSource interface.
 */
#include "common/audio/file_length.h"
#include "common/tags/file_info.h"
#include "database/catalogue/catalogue.h"

namespace {

class SystemSource final : public TrackInfoSource {
 public:
  bool ReadTag(const QString& path, TagRecord& record, QString* ioError) override {
    return GetFileInfo(path, record, nullptr, ioError);
  }
  uint32_t LengthMs(const QString& path) override { return FileLengthMs(path); }
  void ParseName(const QString& path, QByteArray& artist, QByteArray& title) override {
    const FileNameParts parts = ParseFileName(path);
    artist = parts.artist;
    title = parts.title;
  }
};

}  // namespace

TrackInfoSource& SystemTrackInfo() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static SystemSource source;
  return source;
}
