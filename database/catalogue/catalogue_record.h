#pragma once
// The 424-byte catalogue record: one audio file of the station's catalogue with its tag texts,
// path, duration and size. The same bytes are the ".dfs" database file's unit, the database's
// in-memory record, a result slot of the player's search block and the generator's input, so
// the layout below is fixed byte for byte (checked by the static_asserts). Plain data: any
// thread may use it.
#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

// A length-prefixed 8-bit string of at most N characters in the station code page: one length
// byte, then N character bytes. The text is the first `length` bytes cut at the first zero
// byte; bytes past the length are ignored when read and written as zeros.
template <int N>
struct ShortText {
  static constexpr int kCapacity = N;

  uint8_t length;
  char chars[N];

  // The stored bytes of the value: the first `length` bytes (at most N, whatever the length byte
  // says) cut at the first zero byte. Trailing spaces stay part of the value.
  QByteArray Bytes() const {
    const std::string_view bytes = View();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  // The same bytes without a copy, valid while the record is.
  std::string_view View() const {
    const size_t n = static_cast<size_t>(StoredLength());
    const void* zero = std::memchr(chars, 0, n);
    return std::string_view(chars, zero ? static_cast<size_t>(static_cast<const char*>(zero) - chars) : n);
  }
  // The value as text (code page to Unicode), not trimmed.
  QString Text() const;
  bool IsEmpty() const { return length == 0 || chars[0] == 0; }

  // Stores `bytes`, cut to N bytes at a character boundary of the code page; zeros the rest.
  void Set(const QByteArray& bytes);
  // Stores the text converted to the code page, cut like Set.
  void SetText(const QString& text);
  // Stores `count` raw bytes exactly as given (a fixed-width tag field keeps its full width,
  // zero and space bytes included); at most N are taken; the rest is zeroed.
  void SetRaw(const char* data, int count) {
    const int n = count < 0 ? 0 : (count > N ? N : count);
    std::memset(chars, 0, sizeof chars);
    if (n > 0) std::memcpy(chars, data, static_cast<size_t>(n));
    length = static_cast<uint8_t>(n);
  }
  void Clear() { std::memset(this, 0, sizeof *this); }
  // The length as readers must take it: never beyond the N character bytes.
  int StoredLength() const { return length < N ? length : N; }
};

struct CatalogueRecord {
  ShortText<30> title;     // offset 0
  ShortText<30> artist;    // offset 31
  ShortText<30> album;     // offset 62
  ShortText<4> year;       // offset 93
  ShortText<30> comment;   // offset 98
  ShortText<30> genre;     // offset 129: genre as text (ID3v1 genre name, or the Ogg/WMA genre)
  ShortText<255> file;     // offset 160: full path of the audio file
  uint32_t duration;       // offset 416: milliseconds, little-endian; 0 = not yet measured
  uint32_t size;           // offset 420: file size as found by the folder scan (low 32 bits); 0 when added singly

  void Clear() { std::memset(this, 0, sizeof *this); }
  // Writes zeros into every byte past each string's length, so the record's 424 bytes depend only
  // on its values (records read from a file may hold anything there).
  void ZeroUnusedBytes();
  // A record whose File is exactly "NO" is marked for removal by the base check.
  bool IsMarkedForRemoval() const { return file.length == 2 && file.chars[0] == 'N' && file.chars[1] == 'O'; }
};

constexpr int kCatalogueRecordSize = 424;

// The file layout is the in-memory layout: little-endian 32-bit values at aligned offsets and
// no padding anywhere.
static_assert(std::endian::native == std::endian::little, "the record layout is little-endian");
static_assert(sizeof(ShortText<30>) == 31 && alignof(ShortText<30>) == 1);
static_assert(sizeof(CatalogueRecord) == kCatalogueRecordSize);
static_assert(offsetof(CatalogueRecord, title) == 0);
static_assert(offsetof(CatalogueRecord, artist) == 31);
static_assert(offsetof(CatalogueRecord, album) == 62);
static_assert(offsetof(CatalogueRecord, year) == 93);
static_assert(offsetof(CatalogueRecord, comment) == 98);
static_assert(offsetof(CatalogueRecord, genre) == 129);
static_assert(offsetof(CatalogueRecord, file) == 160);
static_assert(offsetof(CatalogueRecord, duration) == 416);
static_assert(offsetof(CatalogueRecord, size) == 420);
static_assert(std::is_trivially_copyable_v<CatalogueRecord> && std::is_standard_layout_v<CatalogueRecord>);
