#include "database/catalogue/collation_ranks.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "common/util/codepage.h"
#include "database/catalogue/parallel_for.h"

namespace {

struct CollatorClose {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

// A collator set as QCollator sets its own for a case-insensitive comparison: normalisation on,
// secondary strength (accents count, case does not), no numeric ordering, punctuation counted.
// The C locale's collator would compare code points: English collation stands in for it, as
// the window's sort always did. Nothing when ICU knows no such collator.
Collator OpenCollator(const QLocale& locale) {
  const QLocale collation = locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
  UErrorCode status = U_ZERO_ERROR;
  char name[ULOC_FULLNAME_CAPACITY] = {};
  uloc_forLanguageTag(collation.bcp47Name().toLatin1().constData(), name, sizeof name - 1, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  Collator collator(ucol_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
  ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

// One text's place in the sort: the key's first eight bytes as a number (most comparisons end
// there), the rest of the key, and the text's number.
struct Keyed {
  uint64_t head;
  const char* rest;  // the key from its ninth byte, zero-terminated; nullptr when it ended before
  uint32_t index;
};

bool Before(const Keyed& a, const Keyed& b) {
  if (a.head != b.head) return a.head < b.head;
  // ICU keys hold no zero byte before their end: equal heads end together or not at all.
  return a.rest && std::strcmp(a.rest, b.rest) < 0;
}

bool Same(const Keyed& a, const Keyed& b) {
  return a.head == b.head && (!a.rest || std::strcmp(a.rest, b.rest) == 0);
}

// UTF-8 made of one- and two-byte sequences (Latin, Greek, Cyrillic, ...) to UTF-16 without
// a QString on the way; false for anything else, which QString decodes.
bool DecodeShortUtf8(std::string_view bytes, std::u16string& out) {
  out.resize(bytes.size());
  size_t n = 0;
  for (size_t i = 0; i < bytes.size(); ++n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out[n] = c;
      ++i;
      continue;
    }
    const unsigned char next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (c < 0xC2 || c > 0xDF || (next & 0xC0) != 0x80) return false;
    out[n] = static_cast<char16_t>((c & 0x1Fu) << 6 | (next & 0x3Fu));
    i += 2;
  }
  out.resize(n);
  return true;
}

// The keys of texts [begin, end): one buffer of zero-terminated keys and where each starts.
struct KeyPiece {
  std::string bytes;
  std::vector<uint32_t> starts;
};

void MakeKeys(const UCollator* shared, qsizetype begin, qsizetype end,
              const std::function<std::string_view(qsizetype)>& textOf, KeyPiece& piece) {
  UErrorCode status = U_ZERO_ERROR;
  // A collator is not used by two threads at once: each piece clones the one opened.
  Collator collator(ucol_clone(shared, &status));
  const bool utf8 = codepage::IsUtf8();
  std::u16string text;
  std::vector<uint8_t> key(512);
  piece.starts.reserve(static_cast<size_t>(end - begin));
  piece.bytes.reserve(static_cast<size_t>(end - begin) * 24);
  for (qsizetype i = begin; i < end; ++i) {
    const std::string_view bytes = textOf(i);
    if (!utf8 || !DecodeShortUtf8(bytes, text)) {
      const QString decoded = codepage::ToUnicode(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
      text.assign(reinterpret_cast<const char16_t*>(decoded.constData()), static_cast<size_t>(decoded.size()));
    }
    int32_t size = collator ? ucol_getSortKey(collator.get(), text.data(), static_cast<int32_t>(text.size()),
                                              key.data(), static_cast<int32_t>(key.size()))
                            : 1;
    if (size > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<size_t>(size));
      size = ucol_getSortKey(collator.get(), text.data(), static_cast<int32_t>(text.size()), key.data(), size);
    }
    piece.starts.push_back(static_cast<uint32_t>(piece.bytes.size()));
    // The key with its terminating zero (none at all when the collator failed: all texts equal).
    if (collator && size > 0) piece.bytes.append(reinterpret_cast<const char*>(key.data()), static_cast<size_t>(size));
    if (piece.bytes.size() == piece.starts.back() || piece.bytes.back() != '\0') piece.bytes.push_back('\0');
  }
}

}  // namespace

std::vector<uint32_t> CollationRanks(qsizetype count, const std::function<std::string_view(qsizetype)>& textOf,
                                     const QLocale& locale) {
  std::vector<uint32_t> ranks(static_cast<size_t>(std::max<qsizetype>(count, 0)), 0);
  if (count <= 0) return ranks;
  const Collator collator = OpenCollator(locale);
  // Pieces of 16 384 texts, so that every core has work to the end.
  constexpr qsizetype kPiece = 16384;
  const qsizetype pieces = (count + kPiece - 1) / kPiece;
  std::vector<KeyPiece> keys(static_cast<size_t>(pieces));
  std::vector<Keyed> keyed(static_cast<size_t>(count));
  ParallelFor(pieces, [&](qsizetype p) {
    MakeKeys(collator.get(), p * kPiece, std::min(count, (p + 1) * kPiece), textOf, keys[static_cast<size_t>(p)]);
  });
  // The bytes every key begins with (a column of paths shares a long start) take no part in the
  // comparisons: the heads are taken after them.
  const char* reference = keys[0].bytes.data();
  std::vector<size_t> shared(static_cast<size_t>(pieces), std::strlen(reference));
  ParallelFor(pieces, [&](qsizetype p) {
    const KeyPiece& piece = keys[static_cast<size_t>(p)];
    size_t& common = shared[static_cast<size_t>(p)];
    for (size_t k = 0; k < piece.starts.size() && common > 0; ++k) {
      const char* key = piece.bytes.data() + piece.starts[k];
      size_t n = 0;
      while (n < common && key[n] == reference[n]) ++n;
      common = n;
    }
  });
  const size_t skip = *std::min_element(shared.begin(), shared.end());
  ParallelFor(pieces, [&](qsizetype p) {
    const qsizetype begin = p * kPiece;
    const qsizetype end = std::min(count, begin + kPiece);
    const KeyPiece& piece = keys[static_cast<size_t>(p)];
    for (qsizetype i = begin; i < end; ++i) {
      const char* key = piece.bytes.data() + piece.starts[static_cast<size_t>(i - begin)] + skip;
      const size_t length = std::strlen(key) + 1;
      uint8_t head[8] = {};
      std::memcpy(head, key, std::min<size_t>(length, 8));
      uint64_t value = 0;
      for (uint8_t b : head) value = value << 8 | b;
      keyed[static_cast<size_t>(i)] = Keyed{value, length > 8 ? key + 8 : nullptr, static_cast<uint32_t>(i)};
    }
  });

  // Sorted in slices on several threads, then merged pairwise.
  const qsizetype slices = std::min<qsizetype>(ParallelThreads(pieces), pieces);
  std::vector<qsizetype> bounds;
  for (qsizetype s = 0; s <= slices; ++s) bounds.push_back(count * s / slices);
  ParallelFor(slices, [&](qsizetype s) {
    std::sort(keyed.begin() + bounds[static_cast<size_t>(s)], keyed.begin() + bounds[static_cast<size_t>(s) + 1], Before);
  });
  std::vector<Keyed> merged(keyed.size());
  while (bounds.size() > 2) {
    const qsizetype pairs = static_cast<qsizetype>(bounds.size() - 1) / 2;
    std::vector<qsizetype> next;
    for (size_t b = 0; b < bounds.size(); b += 2) next.push_back(bounds[b]);
    if (next.back() != count) next.push_back(count);
    ParallelFor(static_cast<qsizetype>(next.size() - 1), [&](qsizetype m) {
      const auto first = keyed.begin() + next[static_cast<size_t>(m)];
      const auto last = keyed.begin() + next[static_cast<size_t>(m) + 1];
      const size_t middle = static_cast<size_t>(m) * 2 + 1;
      if (m < pairs) {
        std::merge(first, keyed.begin() + bounds[middle], keyed.begin() + bounds[middle], last,
                   merged.begin() + next[static_cast<size_t>(m)], Before);
      } else {
        std::copy(first, last, merged.begin() + next[static_cast<size_t>(m)]);
      }
    });
    keyed.swap(merged);
    bounds = std::move(next);
  }

  uint32_t rank = 0;
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && !Same(keyed[i - 1], keyed[i])) ++rank;
    ranks[keyed[i].index] = rank;
  }
  return ranks;
}
