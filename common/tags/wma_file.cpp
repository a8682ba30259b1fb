#include "common/tags/wma_file.h"

#include <QByteArrayMatcher>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Guid = std::array<char, 16>;

// The byte order of a GUID as ASF stores it: the first three groups little-endian.
constexpr Guid MakeGuid(const char (&text)[37]) {
  auto hex = [](char c) -> int { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  auto byteAt = [&](int i) -> char { return static_cast<char>(hex(text[i]) * 16 + hex(text[i + 1])); };
  constexpr int kOrder[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  Guid g{};
  for (int i = 0; i < 16; ++i) g[static_cast<size_t>(i)] = byteAt(kOrder[i]);
  return g;
}

constexpr Guid kHeaderObject = MakeGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kStreamProperties = MakeGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
constexpr Guid kContentDescription = MakeGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kExtendedContent = MakeGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
constexpr Guid kDataObject = MakeGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kFileProperties = MakeGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");

constexpr int kMaxChars = 4096;  // strings are read to at most this many characters
constexpr int kObjectHeader = 24;

const char* const kAttributeNames[kWmaTagCount] = {
    "WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK", "WM/YEAR", "WM/GENRE", "WM/DESCRIPTION",
    "WMFSDKVERSION", "WM/GENREID", "WM/PROMOTIONURL", "WM/COPYRIGHT", "WM/RATING", "WM/ENCODER",
    "WM/STREAMTYPE", "WM/LYRICS"};
// Content Description strings in stored order, and where each goes in TTagData.
constexpr int kContentIndex[5] = {kWmaTitle, kWmaAuthor, kWmaCopyright, kWmaDescription, kWmaRating};

bool IsGuid(const char* bytes, const Guid& guid) { return std::memcmp(bytes, guid.data(), 16) == 0; }

// Trims characters up to U+0020 at both ends (control characters and the zero terminators).
QString TrimText(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 0x20) ++begin;
  while (end > begin && text[end - 1].unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

// A UTF-16LE string of `byteLength` bytes, at most 4096 characters of it, cut at its first zero.
QString ReadWide(ByteSource& source, int64_t position, int64_t byteLength) {
  const int64_t chars = std::min<int64_t>(byteLength / 2, kMaxChars);
  const QByteArray bytes = source.Read(position, chars * 2);
  QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(ReadLe16(bytes.constData() + 2 * i));
  const qsizetype zero = text.indexOf(QChar(0));
  if (zero >= 0) text.truncate(zero);
  return text;
}

QByteArray WideBytes(const QString& text) {
  QByteArray bytes(static_cast<qsizetype>((text.size() + 1) * 2), '\0');
  for (qsizetype i = 0; i < text.size(); ++i) WriteLe16(bytes.data() + 2 * i, text[i].unicode());
  return bytes;
}

struct ObjectRef {
  int64_t position = 0;
  int64_t size = 0;
};

// One attribute of an Extended Content Description object.
struct Attribute {
  int64_t start = 0, end = 0;  // its bytes in the source, name length to value
  QString upperName;           // trimmed and upper-cased
  bool assigns = false;        // a string or 32-bit number, which the reader takes
  QString text;                // the value as the reader takes it
};

// The attributes of the object at `object`; false when they run past its end.
bool ReadAttributes(ByteSource& source, const ObjectRef& object, std::vector<Attribute>& attributes) {
  const int64_t end = object.position + object.size;
  char b[2];
  if (object.size < kObjectHeader + 2 || source.ReadAt(object.position + kObjectHeader, b, 2) != 2) return false;
  const int count = ReadLe16(b);
  int64_t p = object.position + kObjectHeader + 2;
  for (int i = 0; i < count; ++i) {
    Attribute a;
    a.start = p;
    if (p + 2 > end || source.ReadAt(p, b, 2) != 2) return false;
    const int nameLength = ReadLe16(b);
    if (p + 2 + nameLength + 4 > end) return false;
    a.upperName = TrimText(ReadWide(source, p + 2, nameLength)).toUpper();
    p += 2 + nameLength;
    char typeLength[4];
    if (source.ReadAt(p, typeLength, 4) != 4) return false;
    const int type = ReadLe16(typeLength);
    const int valueLength = ReadLe16(typeLength + 2);
    p += 4;
    if (p + valueLength > end) return false;
    if (type == 0) {
      a.assigns = true;
      a.text = TrimText(ReadWide(source, p, valueLength));
    } else if (type == 3) {
      // A 32-bit number, stored as decimal text (the whole number: track numbers and genre ids
      // above 65535 would otherwise come out wrong).
      char value[4] = {0, 0, 0, 0};
      const int n = std::min(valueLength, 4);
      if (source.ReadAt(p, value, n) != n) return false;
      a.assigns = true;
      a.text = QString::number(n >= 4 ? ReadLe32(value) : ReadLe16(value));
    }
    p += valueLength;
    a.end = p;
    attributes.push_back(std::move(a));
  }
  return !source.Failed();
}

struct ContentStrings {
  int64_t position[5] = {};
  int length[5] = {};
  QString text[5];
};

bool ReadContent(ByteSource& source, const ObjectRef& object, ContentStrings& content) {
  char lengths[10];
  if (object.size < kObjectHeader + 10 || source.ReadAt(object.position + kObjectHeader, lengths, 10) != 10)
    return false;
  int64_t p = object.position + kObjectHeader + 10;
  for (int i = 0; i < 5; ++i) {
    content.length[i] = ReadLe16(lengths + 2 * i);
    content.position[i] = p;
    if (p + content.length[i] > object.position + object.size) return false;
    content.text[i] = TrimText(ReadWide(source, p, content.length[i]));
    p += content.length[i];
  }
  return !source.Failed();
}

int AttributeIndex(const QString& upperName) {
  for (int i = 0; i < kWmaTagCount; ++i)
    if (upperName == QLatin1String(kAttributeNames[i])) return i;
  return -1;
}

}  // namespace

void TWMA::ResetData() {
  data_ = TFileData();
  success_ = false;
}

bool TWMA::ReadFromSource(ByteSource& source) {
  ResetData();
  ioError_.clear();
  data_.fileSize = source.Size();
  char head[30];
  const int64_t got = source.ReadAt(0, head, 30);
  if (got < 0) {
    ioError_ = source.Error();
    return false;
  }
  success_ = true;
  if (got < 16 || !IsGuid(head, kHeaderObject)) return true;
  data_.asf = true;
  if (got < 30) return true;
  const uint32_t count = ReadLe32(head + 24);
  // The walk stays inside the header (and the file), whatever the counts and sizes claim.
  const int64_t headerEnd = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(ReadLe64(head + 16), INT64_MAX)),
                                              data_.fileSize);
  int64_t position = 30;
  for (uint32_t i = 0; i < count && position + kObjectHeader <= headerEnd; ++i) {
    char object[kObjectHeader];
    if (source.ReadAt(position, object, kObjectHeader) != kObjectHeader) break;
    const uint64_t size = ReadLe64(object + 16);
    if (size < kObjectHeader || size > static_cast<uint64_t>(headerEnd - position)) break;
    const ObjectRef ref{position, static_cast<int64_t>(size)};
    if (IsGuid(object, kStreamProperties) && size >= 90) {
      char format[10];
      if (source.ReadAt(position + 80, format, 10) == 10) {
        data_.channels = ReadLe16(format);
        data_.sampleRate = ReadLe32(format + 2);
        data_.bytesPerSecond = ReadLe32(format + 6);
      }
    } else if (IsGuid(object, kContentDescription)) {
      ContentStrings content;
      ReadContent(source, ref, content);
      for (int k = 0; k < 5; ++k) data_.tags[static_cast<size_t>(kContentIndex[k])] = content.text[k];
    } else if (IsGuid(object, kExtendedContent)) {
      std::vector<Attribute> attributes;
      ReadAttributes(source, ref, attributes);  // a broken list keeps the attributes before the break
      for (const Attribute& a : attributes) {
        const int index = AttributeIndex(a.upperName);
        if (index >= 0 && a.assigns) data_.tags[static_cast<size_t>(index)] = a.text;
      }
    }
    position += static_cast<int64_t>(size);
  }
  if (source.Failed()) {
    ioError_ = source.Error();
    ResetData();
    return false;
  }
  for (QString& text : data_.tags) text = TrimText(text);
  return true;
}

namespace {

// The position of the Data Object: at the header size, or else the first place in the file
// where its GUID occurs. -1 when there is none.
int64_t FindDataObject(ByteSource& source, uint64_t headerSize) {
  char guid[16];
  if (headerSize >= 30 && headerSize < static_cast<uint64_t>(source.Size()) &&
      source.ReadAt(static_cast<int64_t>(headerSize), guid, 16) == 16 && IsGuid(guid, kDataObject))
    return static_cast<int64_t>(headerSize);
  const QByteArrayMatcher matcher(QByteArray(kDataObject.data(), 16));
  constexpr int64_t kChunk = 1 << 20;
  for (int64_t position = 0; position < source.Size(); position += kChunk - 15) {
    const QByteArray chunk = source.Read(position, kChunk);
    if (chunk.isEmpty()) break;
    const qsizetype at = matcher.indexIn(chunk);
    if (at >= 0) return position + at;
    if (chunk.size() < kChunk) break;
  }
  return -1;
}

QByteArray StringAttribute(const QString& name, const QString& value) {
  const QByteArray n = WideBytes(name), v = WideBytes(value);
  QByteArray a(2, '\0');
  WriteLe16(a.data(), static_cast<uint16_t>(n.size()));
  a += n;
  QByteArray typeLength(4, '\0');
  WriteLe16(typeLength.data(), 0);
  WriteLe16(typeLength.data() + 2, static_cast<uint16_t>(v.size()));
  return a + typeLength + v;
}

// A text cut so that its UTF-16 bytes with the terminator fit a 16-bit length.
QString FitWide(const QString& text) {
  QString fitted = text.left(32766);
  if (!fitted.isEmpty() && fitted.back().isHighSurrogate()) fitted.chop(1);
  return fitted;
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

}  // namespace

bool TWMA::SaveTag(const QString& path) {
  FileSource source;
  if (source.Open(path) != FileSource::OpenResult::Opened) return false;
  char head[30];
  const int64_t got = source.ReadAt(0, head, 30);
  if (got < 0) return false;
  if (got < 16 || !IsGuid(head, kHeaderObject)) return true;
  if (got < 30) return false;
  const uint32_t objectCount = ReadLe32(head + 24);
  const int64_t dataPosition = FindDataObject(source, ReadLe64(head + 16));
  if (dataPosition < 30) return false;
  const QByteArray header = source.Read(0, dataPosition);
  if (header.size() != dataPosition) return false;
  MemorySource headerSource(header);

  // The two description objects among the header objects. A missing one is taken as an empty
  // object at the start of the header objects (offset 30), where the new one is then put: ASF
  // does not order the header objects, and so every object the file has keeps its place.
  ObjectRef extended{30, 0}, content{30, 0};
  bool haveExtended = false, haveContent = false;
  for (int64_t p = 30; p + kObjectHeader <= dataPosition;) {
    const uint64_t size = ReadLe64(header.constData() + p + 16);
    // A header whose objects cannot be walked to the Data Object is not rewritten: an object
    // beyond the break could be a description object that would then be written twice.
    if (size < kObjectHeader || size > static_cast<uint64_t>(dataPosition - p)) return false;
    if (!haveExtended && IsGuid(header.constData() + p, kExtendedContent)) {
      extended = {p, static_cast<int64_t>(size)};
      haveExtended = true;
    } else if (!haveContent && IsGuid(header.constData() + p, kContentDescription)) {
      content = {p, static_cast<int64_t>(size)};
      haveContent = true;
    }
    p += static_cast<int64_t>(size);
  }
  const uint32_t newCount = objectCount + (haveExtended ? 0 : 1) + (haveContent ? 0 : 1);

  std::vector<Attribute> oldAttributes;
  if (haveExtended && !ReadAttributes(headerSource, extended, oldAttributes)) return false;
  ContentStrings oldContent;
  if (haveContent && !ReadContent(headerSource, content, oldContent)) return false;

  // Extended Content Description: every old attribute the write does not replace, as it was;
  // then the eight written ones. A text equal to what the file's attribute gives is written as
  // the file stores it (so values over the read limits are carried over intact), as is the stored
  // "WM/TrackNumber", which the tag record does not carry; without one none is written.
  static const char* const kReplaced[] = {"WM/ALBUMTITLE", "WM/YEAR", "WM/PROMOTIONURL", "WM/GENREID",
                                          "WM/GENRE", "WM/TRACK", "WM/TRACKNUMBER", "WM/LYRICS"};
  auto replaced = [&](const QString& upper) {
    return std::any_of(std::begin(kReplaced), std::end(kReplaced), [&](const char* n) { return upper == QLatin1String(n); });
  };
  QByteArray attributes;
  int attributeCount = 0;
  for (const Attribute& a : oldAttributes) {
    if (replaced(a.upperName)) continue;
    attributes += header.mid(a.start, a.end - a.start);
    ++attributeCount;
  }
  // `current` is the reader's text for the attribute, `written` what a changed one becomes.
  auto writeAttribute = [&](const char* name, const QString& current, const QString& written, bool keepStoredOnly) {
    const QString upper = QString::fromLatin1(name).toUpper();
    bool present = false;
    QString stored;  // the reader keeps the last assigning attribute of a name
    for (const Attribute& a : oldAttributes) {
      if (a.upperName != upper) continue;
      present = true;
      if (a.assigns) stored = a.text;
    }
    if (present && (keepStoredOnly || TrimText(current) == stored)) {
      for (const Attribute& a : oldAttributes)
        if (a.upperName == upper) {
          attributes += header.mid(a.start, a.end - a.start);
          ++attributeCount;
        }
      return;
    }
    if (keepStoredOnly) return;
    attributes += StringAttribute(QString::fromLatin1(name), FitWide(TrimText(written)));
    ++attributeCount;
  };
  // The genre id is stored in parentheses; an id that has them already is not wrapped twice,
  // and an empty one stays empty.
  QString genreId = TrimText(Tag(kWmaGenreId));
  if (genreId.startsWith('(') && genreId.endsWith(')')) genreId = genreId.mid(1, genreId.size() - 2);
  if (!genreId.isEmpty()) genreId = "(" + genreId + ")";
  writeAttribute("WM/AlbumTitle", Tag(kWmaAlbum), Tag(kWmaAlbum), false);
  writeAttribute("WM/Year", Tag(kWmaYear), Tag(kWmaYear), false);
  writeAttribute("WM/PromotionURL", Tag(kWmaPromotionUrl), Tag(kWmaPromotionUrl), false);
  writeAttribute("WM/GenreID", Tag(kWmaGenreId), genreId, false);
  writeAttribute("WM/Genre", Tag(kWmaGenre), Tag(kWmaGenre), false);
  writeAttribute("WM/Track", Tag(kWmaTrack), Tag(kWmaTrack), false);
  writeAttribute("WM/TrackNumber", QString(), QString(), true);
  writeAttribute("WM/Lyrics", Tag(kWmaLyrics), Tag(kWmaLyrics), false);
  if (attributeCount > 0xFFFF) return false;

  QByteArray newExtended(kExtendedContent.data(), 16);
  newExtended += QByteArray(10, '\0');
  newExtended += attributes;
  WriteLe64(newExtended.data() + 16, static_cast<uint64_t>(newExtended.size()));
  WriteLe16(newExtended.data() + 24, static_cast<uint16_t>(attributeCount));

  // Content Description: title, author, copyright, description, rating.
  QByteArray strings[5];
  for (int k = 0; k < 5; ++k) {
    const QString value = TrimText(Tag(kContentIndex[k]));
    if (haveContent && value == oldContent.text[k])
      strings[k] = header.mid(oldContent.position[k], oldContent.length[k]);
    else
      strings[k] = WideBytes(FitWide(value));
  }
  QByteArray newContent(kContentDescription.data(), 16);
  newContent += QByteArray(18, '\0');
  for (int k = 0; k < 5; ++k) {
    WriteLe16(newContent.data() + 24 + 2 * k, static_cast<uint16_t>(strings[k].size()));
  }
  for (const QByteArray& s : strings) newContent += s;
  WriteLe64(newContent.data() + 16, static_cast<uint64_t>(newContent.size()));

  // The extended object goes first, where the lower of the two was; the old bytes between them
  // and after the later one follow in order.
  // A missing object (empty, at 30) comes before a real one that starts at 30 too.
  const bool extendedLower = extended.position < content.position ||
                             (extended.position == content.position && extended.size <= content.size);
  const ObjectRef& lower = extendedLower ? extended : content;
  const ObjectRef& upper = &lower == &extended ? content : extended;
  if (lower.position + lower.size > upper.position) return false;  // overlapping objects
  QByteArray newHeader = header.left(lower.position);
  newHeader += newExtended;
  const QByteArray between = header.mid(lower.position + lower.size, upper.position - lower.position - lower.size);
  if (between.size() > 16) newHeader += between;
  newHeader += newContent;
  const QByteArray after = header.mid(upper.position + upper.size);
  if (after.size() > 16) newHeader += after;

  const int64_t newLength = newHeader.size() + (source.Size() - dataPosition);
  WriteLe64(newHeader.data() + 16, static_cast<uint64_t>(newHeader.size()));
  WriteLe32(newHeader.data() + 24, newCount);
  for (int64_t p = 30; p + kObjectHeader <= newHeader.size();) {
    const uint64_t size = ReadLe64(newHeader.constData() + p + 16);
    if (size < kObjectHeader || size > static_cast<uint64_t>(newHeader.size() - p)) break;
    if (IsGuid(newHeader.constData() + p, kFileProperties) && size >= 48)
      WriteLe64(newHeader.data() + p + 40, static_cast<uint64_t>(newLength));
    p += static_cast<int64_t>(size);
  }

  QSaveFile out(path);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const bool ok = out.write(newHeader) == newHeader.size() && CopyRange(source, dataPosition, source.Size(), out) &&
                  !source.Failed();
  if (!ok) {
    out.cancelWriting();
    out.commit();
    return false;
  }
  return out.commit();
}
