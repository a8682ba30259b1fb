/*
 * Converts the record's strings to and from the code page and clears their unused bytes.
 */
#include "database/catalogue/catalogue_record.h"

#include "common/util/codepage.h"

namespace {

template <int N>
void ZeroPast(ShortText<N>& text) {
  // A length byte of 200 in a 30-byte text becomes 30, so N - n cannot go negative.
  const int n = text.StoredLength();
  text.length = static_cast<uint8_t>(n);
  std::memset(text.chars + n, 0, static_cast<size_t>(N - n));
}

}  // namespace

template <int N>
QString ShortText<N>::Text() const {
  return codepage::ToUnicode(Bytes());
}

template <int N>
void ShortText<N>::Set(const QByteArray& bytes) {
  // SetRaw alone would cut at byte N, possibly inside a multi-byte character.
  const QByteArray cut = codepage::CutToWidth(bytes, N);
  SetRaw(cut.constData(), static_cast<int>(cut.size()));
}

template <int N>
void ShortText<N>::SetText(const QString& text) {
  Set(codepage::FromUnicode(text));
}

// A new width needs its own line here, or callers of Text, Set and SetText fail to link.
template struct ShortText<4>;
template struct ShortText<30>;
template struct ShortText<255>;

void CatalogueRecord::ZeroUnusedBytes() {
  ZeroPast(title);
  ZeroPast(artist);
  ZeroPast(album);
  ZeroPast(year);
  ZeroPast(comment);
  ZeroPast(genre);
  ZeroPast(file);
}
