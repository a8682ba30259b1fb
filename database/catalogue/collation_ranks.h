#pragma once
// The order of a column's texts under the locale's collation, without regard to case, as one
// number per text: texts that collate equal share a rank, and a text that sorts before another
// has the smaller rank. The ranks give the order QCollator (case-insensitive) gives, made from
// ICU sort keys on several threads and one plain sort of the keys, so a list is then sorted by
// comparing numbers. Any thread (no shared state).
#include <QLocale>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// `textOf(i)` gives the code-page bytes of text i; it is called on several threads at once.
std::vector<uint32_t> CollationRanks(qsizetype count, const std::function<std::string_view(qsizetype)>& textOf,
                                     const QLocale& locale);
