#include "database/catalogue/search_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/util/codepage.h"

namespace {

// Locales whose upper-casing differs from the plain Unicode mapping (dotted and dotless i).
bool NeedsLocaleUpper(const QLocale& locale) {
  const QLocale::Language language = locale.language();
  return language == QLocale::Turkish || language == QLocale::Azerbaijani || language == QLocale::Lithuanian;
}

bool IsAscii(const char* data, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  return true;
}

void AppendUpperText(std::string& out, const QString& text, const QLocale& locale, bool localeUpper) {
  const QByteArray upper = (localeUpper ? locale.toUpper(text) : text.toUpper()).toUtf8();
  out.append(upper.constData(), static_cast<size_t>(upper.size()));
}

// Upper case of every code point below U+0800 (the one- and two-byte UTF-8 sequences: Latin,
// Greek, Cyrillic, ...) as UTF-8, taken from QString::toUpper once. Upper-casing without locale
// rules maps each code point on its own, so a text can be upper-cased piece by piece. No upper
// case of these code points is longer than 6 bytes (U+0390 gives three code points).
struct ShortUpper {
  char bytes[7];
  uint8_t size;
};

const std::array<ShortUpper, 0x800>& ShortUpperTable() {
  static const std::array<ShortUpper, 0x800> table = [] {
    std::array<ShortUpper, 0x800> t{};
    for (char16_t cp = 0; cp < 0x800; ++cp) {
      const QByteArray upper = QString(QChar(cp)).toUpper().toUtf8();
      const qsizetype size = std::min<qsizetype>(upper.size(), qsizetype(sizeof t[cp].bytes));
      std::memcpy(t[cp].bytes, upper.constData(), static_cast<size_t>(size));
      t[cp].size = static_cast<uint8_t>(size);
    }
    return t;
  }();
  return table;
}

// Upper-cases UTF-8 made of one- and two-byte sequences by the table; false (and `out` as it
// was) for anything else, which then takes the general way.
bool AppendUpperShortUtf8(std::string& out, const char* data, size_t size) {
  const size_t mark = out.size();
  const auto& table = ShortUpperTable();
  for (size_t i = 0; i < size;) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
      ++i;
      continue;
    }
    const unsigned char next = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : 0;
    if (c >= 0xC2 && c <= 0xDF && (next & 0xC0) == 0x80) {
      const ShortUpper& upper = table[((c & 0x1Fu) << 6) | (next & 0x3Fu)];
      out.append(upper.bytes, upper.size);
      i += 2;
      continue;
    }
    out.resize(mark);
    return false;
  }
  return true;
}

// Appends the upper-cased UTF-8 form of code-page bytes.
void AppendUpperBytes(std::string& out, const char* data, size_t size, const QLocale& locale, bool localeUpper) {
  if (!localeUpper) {
    if (IsAscii(data, static_cast<qsizetype>(size))) {
      for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      }
      return;
    }
    if (codepage::IsUtf8() && AppendUpperShortUtf8(out, data, size)) return;
  }
  AppendUpperText(out, codepage::ToUnicode(QByteArray(data, static_cast<qsizetype>(size))), locale, localeUpper);
}

template <int N>
void AppendField(std::string& out, const ShortText<N>& text, const QLocale& locale, bool localeUpper) {
  const size_t n = static_cast<size_t>(text.StoredLength());
  const void* zero = std::memchr(text.chars, 0, n);
  AppendUpperBytes(out, text.chars, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text.chars) : n,
                   locale, localeUpper);
}

// The time column's text, as FormatMinSec writes it ("%.2d:%.2d", "??:??" for 0), without
// making a QString for every record.
size_t TimeText(char (&buffer)[16], uint32_t ms) {
  if (ms == 0) {
    std::memcpy(buffer, "??:??", 5);
    return 5;
  }
  const int length = std::snprintf(buffer, sizeof buffer, "%.2u:%.2u", ms / 60000, ms / 1000 % 60);
  return static_cast<size_t>(length);
}

}  // namespace

void SearchIndex::Clear() {
  for (int f = 0; f < kFields; ++f) {
    texts_[f].clear();
    starts_[f].assign(1, 0);
  }
}

void SearchIndex::Reserve(qsizetype records) {
  for (int f = 0; f < kFields; ++f) starts_[f].reserve(static_cast<size_t>(records) + 1);
}

void SearchIndex::Append(const CatalogueRecord& r, const QLocale& locale) {
  const bool localeUpper = NeedsLocaleUpper(locale);
  AppendField(texts_[0], r.title, locale, localeUpper);
  AppendField(texts_[1], r.artist, locale, localeUpper);
  AppendField(texts_[2], r.album, locale, localeUpper);
  AppendField(texts_[3], r.year, locale, localeUpper);
  AppendField(texts_[4], r.genre, locale, localeUpper);
  AppendField(texts_[5], r.comment, locale, localeUpper);
  char time[16];
  texts_[6].append(time, TimeText(time, r.duration));
  AppendField(texts_[7], r.file, locale, localeUpper);
  for (int f = 0; f < kFields; ++f) {
    texts_[f].push_back('\0');
    starts_[f].push_back(texts_[f].size());
  }
}

void SearchIndex::AppendFrom(const SearchIndex& other, qsizetype position) {
  for (int f = 0; f < kFields; ++f) {
    const std::string_view text = other.Text(f, position);
    texts_[f].append(text.data(), text.size());
    texts_[f].push_back('\0');
    starts_[f].push_back(texts_[f].size());
  }
}

std::string SearchIndex::Pattern(const QString& text, const QLocale& locale) {
  if (text.contains(QChar(u'\0'))) return std::string();
  std::string out;
  const bool localeUpper = NeedsLocaleUpper(locale);
  const QByteArray utf8 = text.toUtf8();
  // The same ways as the records' texts take, so that both sides are upper-cased alike.
  if (localeUpper || !AppendUpperShortUtf8(out, utf8.constData(), static_cast<size_t>(utf8.size())))
    AppendUpperText(out, text, locale, localeUpper);
  return out;
}

std::string_view SearchIndex::Text(int field, qsizetype position) const {
  const std::vector<size_t>& starts = starts_[field];
  const size_t begin = starts[static_cast<size_t>(position)];
  const size_t end = starts[static_cast<size_t>(position) + 1] - 1;  // without the zero byte
  return std::string_view(texts_[field].data() + begin, end - begin);
}

qsizetype SearchIndex::NextMatch(int field, const std::string& pattern, qsizetype from) const {
  if (pattern.empty() || from >= Size()) return -1;
  const std::string& text = texts_[field];
  const std::vector<size_t>& starts = starts_[field];
  const size_t begin = starts[static_cast<size_t>(from)];
  // Every text ends with a zero byte and the pattern holds none, so a hit never spans two records.
  const void* hit = memmem(text.data() + begin, text.size() - begin, pattern.data(), pattern.size());
  if (!hit) return -1;
  const size_t offset = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
  const auto after = std::upper_bound(starts.begin() + from, starts.end(), offset);
  return static_cast<qsizetype>(after - starts.begin()) - 1;
}

bool SearchIndex::Contains(int field, qsizetype position, const std::string& pattern) const {
  if (pattern.empty()) return false;
  const std::string_view text = Text(field, position);
  return text.size() >= pattern.size() && memmem(text.data(), text.size(), pattern.data(), pattern.size());
}
