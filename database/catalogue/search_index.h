#pragma once
// The texts the catalogue's search compares, prepared once when the catalogue is loaded or
// changed: for each of the eight search fields every record's upper-cased text (UTF-8, each
// followed by a zero byte), in the order the records were given (the catalogue maps them to its
// own order after a sort). The records are held in chunks of at most
// kChunkRecords; within a chunk each field is one contiguous buffer, so a search is a substring
// scan of a few buffers per chunk. Large catalogues are prepared and searched on several
// threads, one chunk at a time each; every call returns only when all of its work is done.
// One thread at a time: the catalogue's UI thread, or the worker that prepares the texts of a
// freshly loaded file before the catalogue takes them.
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/catalogue/catalogue_record.h"

class SearchIndex {
 public:
  static constexpr int kFields = 8;  // search edits 1..8: title, artist, album, year, genre, comment, time, file
  static constexpr qsizetype kChunkRecords = 32768;

  // One record to append: its texts are copied from position `previous` of the index given to
  // AppendMany when that is not -1 (the record has not changed since), else prepared afresh.
  struct Source {
    const CatalogueRecord* record = nullptr;
    qsizetype previous = -1;
  };
  // Gives the source of the i-th record appended (0-based). Called once for each i, from any of
  // the working threads, so it may note the record's new position (Size() before the call + i).
  using SourceOf = std::function<Source(qsizetype i)>;

  SearchIndex() = default;
  void Clear();
  qsizetype Size() const { return size_; }

  // Appends the upper-cased texts of `record`.
  void Append(const CatalogueRecord& record, const QLocale& locale);
  // Appends `count` records in order; `from` is the index the `previous` positions refer to.
  void AppendMany(qsizetype count, const SourceOf& sourceOf, const SearchIndex* from, const QLocale& locale);

  // The search edit's text upper-cased the way the records' texts are. Empty when the text can
  // match nothing (it holds a zero character, and every compared text ends at its first zero).
  static std::string Pattern(const QString& text, const QLocale& locale);
  // The upper-cased text of field `field` (0..7) of record `position`.
  std::string_view Text(int field, qsizetype position) const;

  // The chunks, for searching a part at a time.
  qsizetype ChunkCount() const { return static_cast<qsizetype>(chunks_.size()); }
  qsizetype ChunkStart(qsizetype chunk) const { return chunks_[static_cast<size_t>(chunk)].first; }
  // Appends to `hits`, ascending, the positions in chunks [firstChunk, endChunk) whose field f
  // contains patterns[f] for every f in `fields` (an empty pattern matches nothing; no field at
  // all matches nothing either: the caller shows every record then).
  void Find(qsizetype firstChunk, qsizetype endChunk, const std::vector<int>& fields,
            const std::array<std::string, kFields>& patterns, std::vector<qsizetype>& hits) const;

 private:
  struct Chunk {
    qsizetype first = 0;  // position of the chunk's first record
    std::array<std::string, kFields> texts;
    std::array<std::vector<uint32_t>, kFields> starts;  // records + 1 entries: the last is the end
    qsizetype Count() const { return static_cast<qsizetype>(starts[0].size()) - 1; }
    std::string_view Text(int field, qsizetype record) const;
  };
  Chunk& OpenChunk();
  const Chunk& ChunkOf(qsizetype position) const;
  static void FindInChunk(const Chunk& chunk, const std::vector<int>& fields,
                          const std::array<std::string, kFields>& patterns, std::vector<qsizetype>& hits);

  std::vector<Chunk> chunks_;
  qsizetype size_ = 0;
};
