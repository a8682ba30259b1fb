#pragma once
// WMA (Advanced Systems Format) stream information and tags from the header objects: Stream
// Properties, Content Description and Extended Content Description; and their rewrite.
#include <QString>
#include <array>
#include <cstdint>

#include "common/tags/tag_reader.h"

// Indexes of TTagData, with the extended-content attribute name of each.
enum WmaTagIndex {
  kWmaTitle = 0,        // "WM/TITLE", also the content description's title
  kWmaAuthor = 1,       // "WM/AUTHOR", also its author
  kWmaAlbum = 2,        // "WM/ALBUMTITLE"
  kWmaTrack = 3,        // "WM/TRACK"
  kWmaYear = 4,         // "WM/YEAR"
  kWmaGenre = 5,        // "WM/GENRE"
  kWmaDescription = 6,  // "WM/DESCRIPTION", also its description
  kWmaSdkVersion = 7,   // "WMFSDKVERSION"
  kWmaGenreId = 8,      // "WM/GENREID"
  kWmaPromotionUrl = 9, // "WM/PROMOTIONURL"
  kWmaCopyright = 10,   // "WM/COPYRIGHT", also its copyright
  kWmaRating = 11,      // "WM/RATING", also its rating
  kWmaEncoder = 12,     // "WM/ENCODER"
  kWmaStreamType = 13,  // "WM/STREAMTYPE"
  kWmaLyrics = 14,      // "WM/LYRICS"
  kWmaTagCount = 15
};

using TTagData = std::array<QString, kWmaTagCount>;

// The working record of one read.
struct TFileData {
  int64_t fileSize = 0;
  bool asf = false;  // starts with the ASF Header Object
  int channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bytesPerSecond = 0;
  TTagData tags;
};

class TWMA : public TagReader {
 public:
  void ResetData() override;
  // False only when the file cannot be read; a file that is not ASF reads successfully with
  // empty results.
  bool ReadFromSource(ByteSource& source) override;

  bool FileReadSuccess() const { return success_; }
  int Channels() const { return data_.channels; }
  uint32_t SampleRate() const { return data_.sampleRate; }
  uint32_t BytesPerSecond() const { return data_.bytesPerSecond; }
  int BitRate() const { return static_cast<int>(uint64_t{data_.bytesPerSecond} * 8 / 1000); }  // kbit/s
  QString ChannelMode() const { return ChannelCountText(data_.channels); }

  const TTagData& TagData() const { return data_.tags; }
  const QString& Tag(int index) const { return data_.tags.at(static_cast<size_t>(index)); }
  void SetTag(int index, const QString& text) { data_.tags.at(static_cast<size_t>(index)) = text; }

  // Rewrites the Content Description and Extended Content Description objects with the texts
  // above. The new file is written completely beside the old one and then replaces it; false
  // (old file untouched) on any failure. A file that is not ASF is left alone and gives true.
  bool SaveTag(const QString& path);

 private:
  TFileData data_;
  bool success_ = false;
};
