#include "database/catalogue/search_index.h"

#include <algorithm>
#include <cstring>

#include "common/util/codepage.h"
#include "common/util/utilities.h"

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

// Appends the upper-cased UTF-8 form of code-page bytes; plain ASCII takes the short way.
void AppendUpperBytes(std::string& out, const QByteArray& bytes, const QLocale& locale, bool localeUpper) {
  if (!localeUpper && IsAscii(bytes.constData(), bytes.size())) {
    for (char c : bytes) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return;
  }
  AppendUpperText(out, codepage::ToUnicode(bytes), locale, localeUpper);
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
  const QByteArray texts[kFields] = {r.title.Bytes(),   r.artist.Bytes(), r.album.Bytes(),
                                     r.year.Bytes(),    r.genre.Bytes(),  r.comment.Bytes(),
                                     FormatMinSec(r.duration).toLatin1(), r.file.Bytes()};
  for (int f = 0; f < kFields; ++f) {
    AppendUpperBytes(texts_[f], texts[f], locale, localeUpper);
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
  if (!localeUpper && IsAscii(utf8.constData(), utf8.size()))
    AppendUpperBytes(out, utf8, locale, false);
  else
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
