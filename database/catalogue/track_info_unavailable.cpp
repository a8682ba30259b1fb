// Stand-in while the tag and audio libraries are not part of the build: finds no tags and no
// durations, so scans add files by their names only.
#include "database/catalogue/catalogue.h"

namespace {

class NoSource final : public TrackInfoSource {
 public:
  bool ReadTag(const QString&, TagRecord&, QString*) override { return false; }
  uint32_t LengthMs(const QString&) override { return 0; }
  void ParseName(const QString&, QByteArray& artist, QByteArray& title) override {
    artist.clear();
    title.clear();
  }
};

}  // namespace

TrackInfoSource& SystemTrackInfo() {
  static NoSource source;
  return source;
}
