#pragma once
// Ogg Vorbis stream information and Vorbis comments (Vorbis I): the identification header on the
// first page, the comment header from the second page on, the sample count from the granule
// position of the last page; and the rewrite of the comment header.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "common/tags/ogg_page.h"
#include "common/tags/tag_reader.h"

// The nine comment names the reader knows, in this order.
enum class VorbisField { Title, Artist, Album, TrackNumber, Date, Genre, Comment, Performer, Description, Count };

// The working record of one Ogg file: where its pages and comment packet are, and the comments.
struct FileInfo {
  int64_t fileSize = 0;
  int64_t id3v2Size = 0;    // where the Ogg data starts
  OggPage firstPage;
  OggPage secondPage;       // the page the comment packet starts on
  bool hasSecondPage = false;
  // Identification header.
  int channels = 0;
  uint32_t sampleRate = 0;
  int32_t nominalBitRate = 0;  // bit/s as stored
  // Comment header.
  bool hasComments = false;     // "\003vorbis" found at the start of the second page's body
  bool commentsComplete = false;  // every counted comment was there and the packet ended
  QByteArray vendor;             // as stored (UTF-8)
  // The vendor text in the code page; when the vendor string is empty, the first comment
  // without "=" stands for it.
  QByteArray vendorText;
  // Each comment as stored ("NAME=value" in UTF-8): in full when parsed for a write, else its
  // first 250 bytes, which is all the reader looks at.
  std::vector<QByteArray> comments;
  QByteArray tail;               // the packet's bytes after the last comment (the framing bit)
  int64_t commentPacketSize = 0;
  // The texts of the nine names, decoded into the code page (the last of repeated names).
  QByteArray VorbisTag[static_cast<int>(VorbisField::Count)];
};

// Vorbis comment bytes (UTF-8) to text: decoding stops, keeping what was decoded, at a sequence
// that runs past the end or is malformed.
QString DecodeVorbisUtf8(const QByteArray& bytes);

class TOggVorbis : public TagReader {
 public:
  void ResetData() override;
  // False when there is no Ogg page with a Vorbis identification header at the start (after a
  // leading ID3v2 tag). An I/O error is a failure too and is kept in IoError().
  bool ReadFromSource(ByteSource& source) override;

  int64_t FileSize() const { return info_.fileSize; }
  int Channels() const { return info_.channels; }
  uint32_t SampleRate() const { return info_.sampleRate; }
  int BitRateNominal() const { return bitRateNominal_; }  // kbit/s
  uint32_t Samples() const { return samples_; }
  int64_t ID3v2Size() const { return info_.id3v2Size; }
  const FileInfo& Info() const { return info_; }

  // Code-page texts. Artist falls back to PERFORMER, Comment to DESCRIPTION.
  const QByteArray& Title() const { return title_; }
  const QByteArray& Artist() const { return artist_; }
  const QByteArray& Album() const { return album_; }
  int Track() const { return track_; }
  const QByteArray& Date() const { return date_; }
  const QByteArray& Genre() const { return genre_; }
  const QByteArray& Comment() const { return comment_; }
  const QByteArray& Vendor() const { return vendor_; }

  void SetTitle(const QByteArray& v) { title_ = v; }
  void SetArtist(const QByteArray& v) { artist_ = v; }
  void SetAlbum(const QByteArray& v) { album_ = v; }
  void SetTrack(int v) { track_ = v; }
  void SetDate(const QByteArray& v) { date_ = v; }
  void SetGenre(const QByteArray& v) { genre_ = v; }
  void SetComment(const QByteArray& v) { comment_ = v; }

  double Duration() const;  // seconds
  int BitRate() const;      // kbit/s
  bool Valid() const;
  QString ChannelMode() const { return ChannelCountText(info_.channels); }

  // Rewrites the file's comment header with the texts above (TITLE, ARTIST, ALBUM, TRACKNUMBER,
  // DATE, GENRE, COMMENT) and every other comment the file holds; a text equal to what the
  // file's comments give is written as the file stores it. The new file is written completely
  // beside the old one and then replaces it; false (old file untouched) on any failure.
  bool SaveTag(const QString& path);
  // The new comment packet for `info` (parsed in full) with the current texts.
  QByteArray BuildCommentPacket(const FileInfo& info) const;

 private:
  FileInfo info_;
  int bitRateNominal_ = 0;
  uint32_t samples_ = 0;
  QByteArray title_, artist_, album_, date_, genre_, comment_, vendor_;
  int track_ = 0;
};

// Steps 1..4 of a read into `info`: the pages, the identification header and the comments (in
// full when `fullComments`). False when the start is not an Ogg Vorbis stream or on an I/O error.
bool ParseOggVorbis(ByteSource& source, FileInfo& info, bool fullComments);
