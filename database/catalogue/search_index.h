#pragma once
// The texts the catalogue's search compares, prepared once: for each of the eight search fields
// one buffer holding every record's upper-cased text (UTF-8, each followed by a zero byte) in
// catalogue order, and where each record's text starts. A one-field search is then a substring
// scan of one contiguous buffer; further fields are tested on the few records it finds.
// UI thread only (owned by the catalogue).
#include <QLocale>
#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "database/catalogue/catalogue_record.h"

class SearchIndex {
 public:
  static constexpr int kFields = 8;  // search edits 1..8: title, artist, album, year, genre, comment, time, file

  SearchIndex() { Clear(); }
  void Clear();
  void Reserve(qsizetype records);
  qsizetype Size() const { return static_cast<qsizetype>(starts_[0].size()) - 1; }

  // Appends the upper-cased texts of `record`.
  void Append(const CatalogueRecord& record, const QLocale& locale);
  // Appends the prepared texts of record `position` of `other`.
  void AppendFrom(const SearchIndex& other, qsizetype position);

  // The search edit's text upper-cased the way the records' texts are. Empty when the text can
  // match nothing (it holds a zero character, and every compared text ends at its first zero).
  static std::string Pattern(const QString& text, const QLocale& locale);
  // The upper-cased text of field `field` (0..7) of record `position`.
  std::string_view Text(int field, qsizetype position) const;
  // The first record at or after `from` whose field contains `pattern`, or -1.
  qsizetype NextMatch(int field, const std::string& pattern, qsizetype from) const;
  bool Contains(int field, qsizetype position, const std::string& pattern) const;

 private:
  std::array<std::string, kFields> texts_;
  std::array<std::vector<size_t>, kFields> starts_;  // Size() + 1 entries: the last is the end
};
