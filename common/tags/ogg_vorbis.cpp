#include "common/tags/ogg_vorbis.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/tags/id3.h"
#include "common/util/codepage.h"

namespace {

constexpr int kLookedAt = 250;  // bytes of a comment the reader looks at
constexpr int kProbeSize = 251;
constexpr int kProbeStep = 241;
constexpr int kProbeCount = 50;

const char* const kFieldNames[] = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE",
                                   "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION"};
constexpr int kWrittenCount = 7;  // TITLE .. COMMENT are written; the rest are kept as stored

QByteArray TrimBytes(const QByteArray& bytes) {
  qsizetype begin = 0, end = bytes.size();
  while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ') --end;
  return bytes.mid(begin, end - begin);
}

QByteArray UpperAscii(QByteArray bytes) {
  for (char& c : bytes)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return bytes;
}

// The upper-cased name of a stored comment ("" when it has no "=").
QByteArray CommentName(const QByteArray& comment) {
  const QByteArray trimmed = TrimBytes(comment);
  const qsizetype eq = trimmed.indexOf('=');
  return eq < 0 ? QByteArray() : UpperAscii(trimmed.left(eq));
}

int FieldIndex(const QByteArray& upperName) {
  for (int i = 0; i < static_cast<int>(VorbisField::Count); ++i)
    if (upperName == kFieldNames[i]) return i;
  return -1;
}

// The number before a "/" of a TRACKNUMBER value; 0 when it is not a number.
int TrackOf(const QByteArray& value) {
  const qsizetype slash = value.indexOf('/');
  bool ok = false;
  const int track = TrimBytes(slash < 0 ? value : value.left(slash)).toInt(&ok);
  return ok ? track : 0;
}

QByteArray Le32Bytes(uint32_t v) {
  QByteArray b(4, '\0');
  WriteLe32(b.data(), v);
  return b;
}

bool Read32(OggPacketReader& packet, uint32_t& value) {
  char b[4];
  if (packet.Read(b, 4) != 4) return false;
  value = ReadLe32(b);
  return true;
}

// Applies one comment (its first 250 bytes) to the nine texts and the vendor.
void Interpret(const QByteArray& comment, FileInfo& info, QByteArray& vendorText) {
  const QByteArray text = TrimBytes(comment.left(kLookedAt));
  const qsizetype eq = text.indexOf('=');
  if (eq < 0) {
    if (vendorText.isEmpty()) vendorText = codepage::FromUnicode(DecodeVorbisUtf8(text));
    return;
  }
  const int field = FieldIndex(UpperAscii(text.left(eq)));
  if (field >= 0) info.VorbisTag[field] = codepage::FromUnicode(DecodeVorbisUtf8(TrimBytes(text.mid(eq + 1))));
}

void ParseComments(OggPacketReader& packet, FileInfo& info, bool full, QByteArray& vendorText) {
  uint32_t vendorLength = 0, count = 0;
  if (!Read32(packet, vendorLength)) return;
  info.vendor = packet.Read(vendorLength);
  vendorText = codepage::FromUnicode(DecodeVorbisUtf8(info.vendor));
  if (info.vendor.size() != static_cast<qsizetype>(vendorLength)) return;
  if (!Read32(packet, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!Read32(packet, length) || length > packet.Remaining()) return;
    QByteArray comment = packet.Read(full ? length : std::min<uint32_t>(length, kLookedAt));
    packet.Skip(length - comment.size());
    Interpret(comment, info, vendorText);
    info.comments.push_back(std::move(comment));
  }
  if (full) info.tail = packet.Read(packet.Remaining());
  info.commentsComplete = packet.Layout().complete;
}

// The low 32 bits of the granule position of the last page: searched backwards from the end
// in overlapping probes, so a page header is found even when it straddles two probes.
uint32_t FindSampleCount(ByteSource& source, int64_t fileSize) {
  char probe[kProbeSize];
  for (int k = 1; k <= kProbeCount; ++k) {
    int64_t position = fileSize - int64_t{k} * kProbeStep - 10;
    const bool last = position <= 0;
    position = std::max<int64_t>(position, 0);
    const int64_t got = source.ReadAt(position, probe, kProbeSize);
    if (got < 0) return 0;
    for (int64_t i = got - 4; i >= 0; --i) {
      if (std::memcmp(probe + i, "OggS", 4) != 0) continue;
      char header[14];
      if (source.ReadAt(position + i, header, 14) == 14) return ReadLe32(header + 6);
    }
    if (last) break;
  }
  return 0;
}

bool CopyRange(ByteSource& source, int64_t from, int64_t to, QIODevice& out) {
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  while (from < to) {
    const int64_t n = std::min<int64_t>(to - from, buffer.size());
    if (source.ReadAt(from, buffer.data(), n) != n) return false;
    if (out.write(buffer.constData(), n) != n) return false;
    from += n;
  }
  return true;
}

// Makes the file writable for its owner (the Windows read-only attribute cleared); false when
// it is missing or its mode cannot be changed.
bool ClearReadOnly(const QString& path) {
  QFile file(path);
  if (!file.exists()) return false;
  const QFileDevice::Permissions permissions = file.permissions();
  if (permissions & QFileDevice::WriteOwner) return true;
  return file.setPermissions(permissions | QFileDevice::WriteOwner);
}

}  // namespace

QString DecodeVorbisUtf8(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char lead = b[i];
    if (lead < 0x80) {
      text.append(QChar(lead));
      ++i;
      continue;
    }
    int follow;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      code = lead & 0x07;
    } else {
      break;  // not a lead byte
    }
    if (i + follow >= n) break;  // runs past the end
    bool good = true;
    for (int k = 1; k <= follow; ++k) {
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) {
        good = false;
        break;
      }
      code = (code << 6) | (b[i + k] & 0x3F);
    }
    if (!good || code > 0x10FFFF) break;
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    const char32_t one[1] = {code};
    text.append(QString::fromUcs4(one, 1));
    i += follow + 1;
  }
  return text;
}

bool ParseOggVorbis(ByteSource& source, FileInfo& info, bool fullComments) {
  info = FileInfo();
  info.fileSize = source.Size();
  char head[10];
  const int64_t got = source.ReadAt(0, head, 10);
  if (got < 0) return false;
  if (got == 10) info.id3v2Size = Id3v2TagSize(head, info.fileSize);
  if (!ReadOggPage(source, info.id3v2Size, info.firstPage)) return false;

  char ident[30];
  if (source.ReadAt(info.firstPage.position + info.firstPage.HeaderSize(), ident, 30) != 30 ||
      std::memcmp(ident, "\001vorbis", 7) != 0)
    return false;
  info.channels = static_cast<unsigned char>(ident[11]);
  info.sampleRate = ReadLe32(ident + 12);
  info.nominalBitRate = static_cast<int32_t>(ReadLe32(ident + 20));

  // The identification header fills the first page; the comment packet starts the second.
  if (ReadOggPage(source, info.firstPage.End(), info.secondPage)) {
    info.hasSecondPage = true;
    OggPacketReader packet(source, info.secondPage);
    char signature[7];
    if (packet.Read(signature, 7) == 7 && std::memcmp(signature, "\003vorbis", 7) == 0) {
      info.hasComments = true;
      info.commentPacketSize = packet.Size();
      ParseComments(packet, info, fullComments, info.vendorText);
    }
  }
  return !source.Failed();
}

void TOggVorbis::ResetData() {
  info_ = FileInfo();
  bitRateNominal_ = 0;
  samples_ = 0;
  title_.clear();
  artist_.clear();
  album_.clear();
  date_.clear();
  genre_.clear();
  comment_.clear();
  vendor_.clear();
  track_ = 0;
}

bool TOggVorbis::ReadFromSource(ByteSource& source) {
  ResetData();
  ioError_.clear();
  if (!ParseOggVorbis(source, info_, false)) {
    if (source.Failed()) ioError_ = source.Error();
    ResetData();
    return false;
  }
  bitRateNominal_ = static_cast<int>(std::nearbyint(info_.nominalBitRate / 1000.0));
  samples_ = FindSampleCount(source, info_.fileSize);
  if (source.Failed()) {
    ioError_ = source.Error();
    ResetData();
    return false;
  }
  const QByteArray* tag = info_.VorbisTag;
  auto at = [&](VorbisField f) -> const QByteArray& { return tag[static_cast<int>(f)]; };
  vendor_ = info_.vendorText;
  title_ = at(VorbisField::Title);
  artist_ = at(VorbisField::Artist).isEmpty() ? at(VorbisField::Performer) : at(VorbisField::Artist);
  album_ = at(VorbisField::Album);
  track_ = TrackOf(at(VorbisField::TrackNumber));
  date_ = at(VorbisField::Date);
  genre_ = at(VorbisField::Genre);
  comment_ = at(VorbisField::Comment).isEmpty() ? at(VorbisField::Description) : at(VorbisField::Comment);
  return true;
}

double TOggVorbis::Duration() const {
  if (samples_ > 0 && info_.sampleRate != 0) return static_cast<double>(samples_) / info_.sampleRate;
  if (bitRateNominal_ != 0 && info_.channels != 0)
    return static_cast<double>(info_.fileSize - info_.id3v2Size) / bitRateNominal_ / info_.channels / 125.0 * 2;
  return 0;
}

int TOggVorbis::BitRate() const {
  const double duration = Duration();
  if (duration <= 0) return 0;
  const double rate = std::nearbyint(static_cast<double>(info_.fileSize - info_.id3v2Size) / duration / 125.0);
  return static_cast<int>(std::clamp(rate, -2147483648.0, 2147483647.0));
}

bool TOggVorbis::Valid() const {
  return (info_.channels == 1 || info_.channels == 2) && info_.sampleRate != 0 && Duration() > 0.1 &&
         static_cast<uint16_t>(BitRate()) != 0;
}

QByteArray TOggVorbis::BuildCommentPacket(const FileInfo& info) const {
  const QByteArray* tag = info.VorbisTag;
  auto at = [&](VorbisField f) -> const QByteArray& { return tag[static_cast<int>(f)]; };
  // What a read of the file gives for each written name, to tell changed texts from kept ones.
  const QByteArray fileArtist = at(VorbisField::Artist).isEmpty() ? at(VorbisField::Performer) : at(VorbisField::Artist);
  const QByteArray fileComment = at(VorbisField::Comment).isEmpty() ? at(VorbisField::Description) : at(VorbisField::Comment);
  const QByteArray fileValues[kWrittenCount] = {at(VorbisField::Title), fileArtist, at(VorbisField::Album),
                                                QByteArray(), at(VorbisField::Date), at(VorbisField::Genre),
                                                fileComment};
  const QByteArray values[kWrittenCount] = {title_, artist_, album_, QByteArray(), date_, genre_, comment_};

  std::vector<QByteArray> entries;
  for (int field = 0; field < kWrittenCount; ++field) {
    bool unchanged;
    QByteArray value;
    if (field == static_cast<int>(VorbisField::TrackNumber)) {
      unchanged = track_ == TrackOf(at(VorbisField::TrackNumber));
      if (track_ != 0) value = QByteArray::number(track_);
    } else {
      value = TrimBytes(values[field]);
      unchanged = value == TrimBytes(fileValues[field]);
    }
    if (unchanged) {
      // Kept as the file stores it: every entry of that name, whole, in its UTF-8 and case,
      // so a text the code page cannot hold or longer than the reader looks at is not lost.
      for (const QByteArray& comment : info.comments)
        if (CommentName(comment) == kFieldNames[field]) entries.push_back(comment);
    } else if (!value.isEmpty()) {
      entries.push_back(QByteArray(kFieldNames[field]) + '=' + codepage::ToUnicode(value).toUtf8());
    }
  }
  // Every other comment (PERFORMER, DESCRIPTION, names this program does not know, texts
  // without "=") is carried over unchanged, in its order.
  for (const QByteArray& comment : info.comments) {
    const int field = FieldIndex(CommentName(comment));
    if (field < 0 || field >= kWrittenCount) entries.push_back(comment);
  }

  QByteArray packet("\003vorbis", 7);
  packet += Le32Bytes(static_cast<uint32_t>(info.vendor.size()));
  packet += info.vendor;
  packet += Le32Bytes(static_cast<uint32_t>(entries.size()));
  for (const QByteArray& entry : entries) {
    packet += Le32Bytes(static_cast<uint32_t>(entry.size()));
    packet += entry;
  }
  return packet;
}

bool TOggVorbis::SaveTag(const QString& path) {
  FileSource source;
  if (source.Open(path) != FileSource::OpenResult::Opened) return false;
  FileInfo info;
  if (!ParseOggVorbis(source, info, true)) return false;
  // Only a complete, well-formed comment packet that starts the second page is rewritten;
  // anything else is left as it is.
  if (!info.hasComments || !info.commentsComplete || (info.secondPage.flags & kOggContinued)) return false;

  const QByteArray packet = BuildCommentPacket(info) + info.tail;
  if (packet.size() > (int64_t{1} << 30)) return false;
  const OggPacketReader old(source, info.secondPage);
  const OggPacketReader::Extent& extent = old.Layout();
  const OggPage& last = extent.pages.back();

  // The packets that followed the comment packet on its last page stay as they were.
  std::vector<unsigned char> lacing;
  const int64_t packetLength = packet.size();
  lacing.assign(static_cast<size_t>(packetLength / 255), 255);
  lacing.push_back(static_cast<unsigned char>(packetLength % 255));
  for (int i = extent.endSegment + 1; i < last.segmentCount; ++i) lacing.push_back(last.lacing[i]);
  const int64_t restStart = last.position + last.HeaderSize() + extent.endBodyOffset;
  const int64_t restSize = last.BodySize() - extent.endBodyOffset;
  const QByteArray rest = source.Read(restStart, restSize);
  if (rest.size() != restSize) return false;
  const QByteArray body = packet + rest;

  // Usually one page: the old second page with the new lacing, which is all that changes. A
  // packet that spanned several pages, or needs more than 255 lacing values, is laid out over
  // as many pages as it needs (255 values each); when that changes the page count, the later
  // pages of the stream are renumbered and their checksums recomputed.
  QByteArray newPages;
  const size_t pageCount = (lacing.size() + 254) / 255;
  int64_t bodyOffset = 0;
  for (size_t p = 0; p < pageCount; ++p) {
    OggPage page = info.secondPage;
    const size_t first = p * 255;
    const size_t count = std::min<size_t>(255, lacing.size() - first);
    page.segmentCount = static_cast<int>(count);
    int64_t size = 0;
    bool packetEnds = false;
    for (size_t i = 0; i < count; ++i) {
      page.lacing[i] = lacing[first + i];
      size += lacing[first + i];
      packetEnds = packetEnds || lacing[first + i] < 255;
    }
    page.flags = static_cast<uint8_t>(p == 0 ? (info.secondPage.flags & ~kOggLastPage) : 0);
    if (p > 0 && lacing[first - 1] == 255) page.flags |= kOggContinued;
    if (p + 1 == pageCount) page.flags |= last.flags & kOggLastPage;
    page.granule = packetEnds ? last.granule : ~uint64_t{0};
    page.sequence = info.secondPage.sequence + static_cast<uint32_t>(p);
    newPages += OggPageBytes(page, body.mid(bodyOffset, size));
    bodyOffset += size;
  }
  const int64_t shift = static_cast<int64_t>(pageCount) - static_cast<int64_t>(extent.pages.size());

  if (!ClearReadOnly(path)) return false;
  QSaveFile out(path);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  bool ok = CopyRange(source, 0, info.secondPage.position, out) && out.write(newPages) == newPages.size();
  int64_t position = last.End();
  while (ok && shift != 0 && position < source.Size()) {
    OggPage page;
    if (!ReadOggPage(source, position, page) || page.End() > source.Size()) break;  // copied as it stands
    QByteArray bytes = source.Read(position, page.End() - position);
    if (bytes.size() != page.End() - position) {
      ok = false;
      break;
    }
    if (page.serial == info.secondPage.serial) {
      QByteArray zeroed = bytes;
      WriteLe32(zeroed.data() + 22, 0);
      const bool checksumGood = OggCrc(zeroed.constData(), zeroed.size()) == page.checksum;
      WriteLe32(bytes.data() + 18, static_cast<uint32_t>(page.sequence + shift));
      // A page that was damaged stays recognisably damaged.
      if (checksumGood) {
        WriteLe32(bytes.data() + 22, 0);
        WriteLe32(bytes.data() + 22, OggCrc(bytes.constData(), bytes.size()));
      }
    }
    ok = out.write(bytes) == bytes.size();
    position = page.End();
  }
  ok = ok && CopyRange(source, position, source.Size(), out) && !source.Failed();
  if (!ok) {
    out.cancelWriting();
    out.commit();
    return false;
  }
  return out.commit();
}
