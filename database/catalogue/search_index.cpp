#include "database/catalogue/search_index.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/util/codepage.h"
#include "database/catalogue/parallel_for.h"

namespace {

// Locales whose upper-casing differs from the plain Unicode mapping (dotted and dotless i).
bool NeedsLocaleUpper(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language == QLocale::Turkish || language == QLocale::Azerbaijani || language == QLocale::Lithuanian;
}

// The upper case of one character as UTF-8; size 0 when it does not fit (never for the
// characters tabled here: no upper case of a code point below U+0800, nor of a character of a
// one-byte code page, is longer than 6 bytes).
struct ShortUpper {
  char bytes[11];
  uint8_t size;
};

ShortUpper UpperOf(const QString& character) {
  ShortUpper u{};
  const QByteArray upper = character.toUpper().toUtf8();
  if (upper.size() <= qsizetype(sizeof u.bytes)) {
    std::memcpy(u.bytes, upper.constData(), static_cast<size_t>(upper.size()));
    u.size = static_cast<uint8_t>(upper.size());
  }
  return u;
}

// Upper case of every code point below U+0800 (the one- and two-byte UTF-8 sequences: Latin,
// Greek, Cyrillic, ...), taken from QString::toUpper once. Upper-casing without locale rules
// maps each code point on its own, so a text can be upper-cased piece by piece.
const std::array<ShortUpper, 0x800>& Utf8ShortUpperTable() {
  static const std::array<ShortUpper, 0x800> table = [] {
    std::array<ShortUpper, 0x800> t{};
    for (char16_t cp = 0; cp < 0x800; ++cp) t[cp] = UpperOf(QString(QChar(cp)));
    return t;
  }();
  return table;
}

// How the records' bytes are upper-cased, decided once per preparation on the calling thread and
// then only read by the workers.
struct UpperRules {
  bool localeUpper = false;  // the general way for every non-ASCII text (locale rules)
  bool utf8 = false;         // the code page is UTF-8: the two-byte table applies
  bool singleByte = false;   // a one-byte code page: `byteTable` maps every byte
  std::array<ShortUpper, 256> byteTable{};
  QLocale locale;
};

// True when every byte of the code page is one character on its own (a lead byte of a
// multi-byte code page followed by another byte makes one character).
bool IsSingleByteCodePage() {
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    if (codepage::ToUnicode(QByteArray(1, c)).size() != 1 || codepage::ToUnicode(QByteArray(2, c)).size() != 2)
      return false;
  }
  return true;
}

UpperRules MakeRules(const QLocale& locale) {
  UpperRules rules;
  rules.locale = locale;
  rules.localeUpper = NeedsLocaleUpper(locale);
  if (rules.localeUpper) return rules;
  if (codepage::IsUtf8()) {
    rules.utf8 = true;
    Utf8ShortUpperTable();
    return rules;
  }
  // The table is made once per code page: the code page is set at start and kept.
  static std::mutex mutex;
  static QByteArray tabledFor;
  static bool single = false;
  static std::array<ShortUpper, 256> table{};
  std::lock_guard<std::mutex> lock(mutex);
  if (tabledFor != codepage::Name()) {
    tabledFor = codepage::Name();
    single = IsSingleByteCodePage();
    if (single)
      for (int b = 0; b < 0x100; ++b) {
        table[static_cast<size_t>(b)] = UpperOf(codepage::ToUnicode(QByteArray(1, static_cast<char>(b))));
        if (table[static_cast<size_t>(b)].size == 0 && b != 0) single = false;
      }
  }
  rules.singleByte = single;
  rules.byteTable = table;
  return rules;
}

void AppendUpperText(std::string& out, const QString& text, const UpperRules& rules) {
  const QByteArray upper = (rules.localeUpper ? rules.locale.toUpper(text) : text.toUpper()).toUtf8();
  out.append(upper.constData(), static_cast<size_t>(upper.size()));
}

// Upper-cases UTF-8 made of one- and two-byte sequences by the table; false (and `out` as it
// was) for anything else, which then takes the general way. At most 255 bytes of input.
bool AppendUpperShortUtf8(std::string& out, const char* data, size_t size) {
  const auto& table = Utf8ShortUpperTable();
  char buffer[256 * 6];  // no upper case of a tabled character is longer than 6 bytes
  if (size > 256) return false;
  size_t n = 0;
  for (size_t i = 0; i < size;) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      buffer[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      ++i;
      continue;
    }
    const unsigned char next = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : 0;
    if (c < 0xC2 || c > 0xDF || (next & 0xC0) != 0x80) return false;
    const ShortUpper& upper = table[((c & 0x1Fu) << 6) | (next & 0x3Fu)];
    if (upper.size == 0 || upper.size > 6) return false;
    std::memcpy(buffer + n, upper.bytes, upper.size);
    n += upper.size;
    i += 2;
  }
  out.append(buffer, n);
  return true;
}

// ASCII letters of eight bytes at once to upper case; every byte must be below 0x80.
inline uint64_t UpperAscii8(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t atLeastA = w + kOnes * (0x80 - 'a');      // high bit set from 'a' up
  const uint64_t aboveZ = w + kOnes * (0x80 - 'z' - 1);    // high bit set from '{' up
  const uint64_t lower = atLeastA & ~aboveZ & (kOnes * 0x80);
  return w ^ (lower >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// Appends the upper-cased UTF-8 form of at most 255 code-page bytes.
void AppendUpperBytes(std::string& out, const char* data, size_t size, const UpperRules& rules) {
  // ASCII, by far the most common text: eight bytes at a time, appended at once.
  char ascii[256 + 8];
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    if (w & 0x8080808080808080ull) break;
    w = UpperAscii8(w);
    std::memcpy(ascii + i, &w, 8);
  }
  for (; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) break;
    ascii[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  out.append(ascii, i);
  if (i == size) return;
  data += i;
  size -= i;
  if (!rules.localeUpper) {
    if (rules.utf8 && AppendUpperShortUtf8(out, data, size)) return;
    if (rules.singleByte) {
      for (size_t k = 0; k < size; ++k) {
        const ShortUpper& upper = rules.byteTable[static_cast<unsigned char>(data[k])];
        out.append(upper.bytes, upper.size);
      }
      return;
    }
  }
  // A multi-byte sequence cannot start inside the ASCII prefix, so the rest converts on its own.
  AppendUpperText(out, codepage::ToUnicode(QByteArray(data, static_cast<qsizetype>(size))), rules);
}

template <int N>
void AppendField(std::string& out, const ShortText<N>& text, const UpperRules& rules) {
  const std::string_view bytes = text.View();
  AppendUpperBytes(out, bytes.data(), bytes.size(), rules);
}

// The time column's text, as FormatMinSec writes it ("%.2d:%.2d", "??:??" for 0).
void AppendTimeText(std::string& out, uint32_t ms) {
  if (ms == 0) {
    out.append("??:??", 5);
    return;
  }
  char digits[16];
  int n = 0;
  uint32_t minutes = ms / 60000;
  const uint32_t seconds = ms / 1000 % 60;
  char reversed[12];
  int r = 0;
  do {
    reversed[r++] = static_cast<char>('0' + minutes % 10);
    minutes /= 10;
  } while (minutes != 0);
  if (r < 2) reversed[r++] = '0';
  while (r > 0) digits[n++] = reversed[--r];
  digits[n++] = ':';
  digits[n++] = static_cast<char>('0' + seconds / 10);
  digits[n++] = static_cast<char>('0' + seconds % 10);
  out.append(digits, static_cast<size_t>(n));
}

}  // namespace

std::string_view SearchIndex::Chunk::Text(int field, qsizetype record) const {
  const std::vector<uint32_t>& s = starts[static_cast<size_t>(field)];
  const size_t begin = s[static_cast<size_t>(record)];
  const size_t end = s[static_cast<size_t>(record) + 1] - 1;  // without the zero byte
  return std::string_view(texts[static_cast<size_t>(field)].data() + begin, end - begin);
}

void SearchIndex::Clear() {
  chunks_.clear();
  size_ = 0;
}

SearchIndex::Chunk& SearchIndex::OpenChunk() {
  if (chunks_.empty() || chunks_.back().Count() >= kChunkRecords) {
    Chunk& chunk = chunks_.emplace_back();
    chunk.first = size_;
    for (auto& s : chunk.starts) s.assign(1, 0);
  }
  return chunks_.back();
}

const SearchIndex::Chunk& SearchIndex::ChunkOf(qsizetype position) const {
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), position,
                                      [](qsizetype p, const Chunk& c) { return p < c.first; });
  return *(after - 1);
}

namespace {

// Appends one prepared record to a chunk's buffers.
template <typename Chunk>
void CloseRecord(Chunk& chunk) {
  for (int f = 0; f < SearchIndex::kFields; ++f) {
    chunk.texts[static_cast<size_t>(f)].push_back('\0');
    chunk.starts[static_cast<size_t>(f)].push_back(static_cast<uint32_t>(chunk.texts[static_cast<size_t>(f)].size()));
  }
}

template <typename Chunk>
void PrepareRecord(Chunk& chunk, const CatalogueRecord& r, const UpperRules& rules) {
  AppendField(chunk.texts[0], r.title, rules);
  AppendField(chunk.texts[1], r.artist, rules);
  AppendField(chunk.texts[2], r.album, rules);
  AppendField(chunk.texts[3], r.year, rules);
  AppendField(chunk.texts[4], r.genre, rules);
  AppendField(chunk.texts[5], r.comment, rules);
  AppendTimeText(chunk.texts[6], r.duration);
  AppendField(chunk.texts[7], r.file, rules);
  CloseRecord(chunk);
}

}  // namespace

void SearchIndex::Append(const CatalogueRecord& record, const QLocale& locale) {
  PrepareRecord(OpenChunk(), record, MakeRules(locale));
  ++size_;
}

void SearchIndex::AppendMany(qsizetype count, const SourceOf& sourceOf, const SearchIndex* from,
                             const QLocale& locale) {
  if (count <= 0) return;
  const UpperRules rules = MakeRules(locale);
  const qsizetype pieces = (count + kChunkRecords - 1) / kChunkRecords;
  const size_t firstNew = chunks_.size();
  chunks_.resize(firstNew + static_cast<size_t>(pieces));
  ParallelFor(pieces, [&](qsizetype piece) {
    Chunk& chunk = chunks_[firstNew + static_cast<size_t>(piece)];
    const qsizetype begin = piece * kChunkRecords;
    const qsizetype end = std::min(count, begin + kChunkRecords);
    chunk.first = size_ + begin;
    // Room for the longest texts: what is never written is never touched, so it costs no memory
    // but spares the buffers their growing copies and a first pass over the records.
    static constexpr std::array<size_t, kFields> kLongest = {31, 31, 31, 5, 31, 31, 12, 256};
    const size_t records = static_cast<size_t>(end - begin);
    for (int f = 0; f < kFields; ++f) {
      chunk.texts[static_cast<size_t>(f)].reserve(kLongest[static_cast<size_t>(f)] * records);
      chunk.starts[static_cast<size_t>(f)].reserve(records + 1);
      chunk.starts[static_cast<size_t>(f)].assign(1, 0);
    }
    for (qsizetype i = begin; i < end; ++i) {
      const Source source = sourceOf(i);
      if (from && source.previous >= 0 && source.previous < from->Size()) {
        const Chunk& old = from->ChunkOf(source.previous);
        for (int f = 0; f < kFields; ++f) {
          const std::string_view text = old.Text(f, source.previous - old.first);
          chunk.texts[static_cast<size_t>(f)].append(text.data(), text.size());
        }
        CloseRecord(chunk);
      } else {
        PrepareRecord(chunk, *source.record, rules);
      }
    }
  });
  size_ += count;
}

std::string SearchIndex::Pattern(const QString& text, const QLocale& locale) {
  if (text.contains(QChar(u'\0'))) return std::string();
  std::string out;
  UpperRules rules;
  rules.localeUpper = NeedsLocaleUpper(locale);
  rules.locale = locale;
  const QByteArray utf8 = text.toUtf8();
  // The same mapping as the records' texts take, so that both sides are upper-cased alike.
  if (rules.localeUpper || !AppendUpperShortUtf8(out, utf8.constData(), static_cast<size_t>(utf8.size())))
    AppendUpperText(out, text, rules);
  return out;
}

std::string_view SearchIndex::Text(int field, qsizetype position) const {
  const Chunk& chunk = ChunkOf(position);
  return chunk.Text(field, position - chunk.first);
}

void SearchIndex::FindInChunk(const Chunk& chunk, const std::vector<int>& fields,
                              const std::array<std::string, kFields>& patterns, std::vector<qsizetype>& hits) {
  if (fields.empty()) return;
  for (int f : fields)
    if (patterns[static_cast<size_t>(f)].empty()) return;
  // The longest pattern drives the scan (it finds the fewest records); the other fields are
  // tested on what it finds.
  const int driver = *std::max_element(fields.begin(), fields.end(), [&](int a, int b) {
    return patterns[static_cast<size_t>(a)].size() < patterns[static_cast<size_t>(b)].size();
  });
  const std::string& pattern = patterns[static_cast<size_t>(driver)];
  const std::string& text = chunk.texts[static_cast<size_t>(driver)];
  const std::vector<uint32_t>& starts = chunk.starts[static_cast<size_t>(driver)];
  const char* base = text.data();
  size_t offset = 0;
  qsizetype record = 0;
  const qsizetype count = chunk.Count();
  while (record < count) {
    // Every text ends with a zero byte and the pattern holds none, so a hit never spans two records.
    const void* hit = memmem(base + offset, text.size() - offset, pattern.data(), pattern.size());
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    // Hits come in order: the record is found by a short gallop from the last one.
    qsizetype step = 1;
    qsizetype low = record;
    while (low + step < count && starts[static_cast<size_t>(low + step)] <= at) {
      low += step;
      step *= 2;
    }
    const auto upper = std::upper_bound(starts.begin() + low, starts.begin() + std::min(count, low + step) + 1, at);
    record = static_cast<qsizetype>(upper - starts.begin()) - 1;
    bool all = true;
    for (int f : fields) {
      if (f == driver) continue;
      const std::string& other = patterns[static_cast<size_t>(f)];
      const std::string_view value = chunk.Text(f, record);
      if (value.size() < other.size() || !memmem(value.data(), value.size(), other.data(), other.size())) {
        all = false;
        break;
      }
    }
    if (all) hits.push_back(chunk.first + record);
    offset = starts[static_cast<size_t>(record) + 1];
    ++record;
  }
}

void SearchIndex::Find(qsizetype firstChunk, qsizetype endChunk, const std::vector<int>& fields,
                       const std::array<std::string, kFields>& patterns, std::vector<qsizetype>& hits) const {
  endChunk = std::min(endChunk, ChunkCount());
  if (firstChunk >= endChunk) return;
  std::vector<std::vector<qsizetype>> found(static_cast<size_t>(endChunk - firstChunk));
  ParallelFor(endChunk - firstChunk, [&](qsizetype i) {
    FindInChunk(chunks_[static_cast<size_t>(firstChunk + i)], fields, patterns, found[static_cast<size_t>(i)]);
  });
  size_t total = hits.size();
  for (const auto& part : found) total += part.size();
  hits.reserve(total);
  for (const auto& part : found) hits.insert(hits.end(), part.begin(), part.end());
}
