// The collation ranks a sort uses order texts exactly as the case-insensitive QCollator does.
#include <QCollator>
#include <gtest/gtest.h>

#include "common/util/codepage.h"
#include "database/catalogue/collation_ranks.h"

namespace {

// Ranks come back by index, one for each text. The callback hands out views into `texts`, which
// the caller keeps alive for the whole call, so no bytes are copied here.
std::vector<uint32_t> RanksOf(const std::vector<QByteArray>& texts, const QLocale& locale) {
  return CollationRanks(
      static_cast<qsizetype>(texts.size()),
      [&](qsizetype i) {
        const QByteArray& t = texts[static_cast<size_t>(i)];
        return std::string_view(t.constData(), static_cast<size_t>(t.size()));
      },
      locale);
}

// Every pair of texts compares by rank as the collator compares the decoded texts.
void ExpectCollatorOrder(const std::vector<QByteArray>& texts, const QLocale& locale) {
  // The C locale is checked against the English collator, so CollationRanks has to order texts for
  // QLocale::C as it does for English.
  QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const std::vector<uint32_t> ranks = RanksOf(texts, locale);
  ASSERT_EQ(ranks.size(), texts.size());
  // Both directions of a pair and each text against itself are checked, so a text must also tie
  // with itself.
  for (size_t a = 0; a < texts.size(); ++a)
    for (size_t b = 0; b < texts.size(); ++b) {
      const int expected = collator.compare(codepage::ToUnicode(texts[a]), codepage::ToUnicode(texts[b]));
      // Gives -1, 0 or 1 without subtracting the unsigned ranks, which would wrap: ranks 2 and 5
      // give 0 - 1 = -1. The collator's result is cut to its sign in the same way, since only the
      // sign matters.
      const int got = (ranks[a] > ranks[b]) - (ranks[a] < ranks[b]);
      EXPECT_EQ(got, (expected > 0) - (expected < 0))
          << locale.name().toStdString() << ": " << texts[a].toStdString() << " / " << texts[b].toStdString();
    }
}

TEST(CollationRanksTest, RanksFollowTheCaseInsensitiveCollatorInSeveralLocales) {
  std::vector<QByteArray> texts;
  for (const char* t : {"", " ", "!", "a", "A", "abc", "ABC", "Abc ", "äbc", "abç", "a-b", "a b", "a_b", "ab", "10",
                        "9", "z", "Z", "å", "Å", "ö", "o", "oe", "ß", "ss", "e\xcc\x81", "\xc3\xa9", "e", "ı", "I", "i",
                        "İ", "Ёлка", "елка", "Ель", "ель", "ǅ", "ch", "cz", "hello world", "Hello World!",
                        "/srv/music/12/a.mp3", "/srv/Music/12/a.mp3", "/srv/music/2/a.mp3", "日本", "中文", "\xf0\x9f\x8e\xb5"})
    texts.emplace_back(t);
  // The same texts can order differently by locale: Swedish puts å and ö after z, German beside a
  // and o.
  for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::English), QLocale(QLocale::Russian),
                                QLocale(QLocale::Swedish), QLocale(QLocale::German), QLocale(QLocale::Turkish),
                                QLocale(QLocale::Czech)})
    ExpectCollatorOrder(texts, locale);
}

TEST(CollationRanksTest, AOneByteCodePageIsDecodedFirstAndManyTextsRankAlike) {
  // ToUnicode takes no code page, so this selection stays in force for the calls that follow. If
  // it fails, the test stops, because the bytes below would be decoded by other rules.
  ASSERT_TRUE(codepage::Select("CP1251"));
  ExpectCollatorOrder({"\xc0\xe1\xe1\xe0", "\xe0\xe1\xe1\xe0", "\xa8\xeb\xea\xe0", "Abba", "abba", "\xc1"},
                      QLocale(QLocale::Russian));
  // The texts below hold UTF-8 bytes, and later tests in the process need this setting too.
  codepage::Select("UTF-8");
  // Texts that all start alike (a folder of paths): their keys share a start too.
  ExpectCollatorOrder({"/srv/music/", "/srv/music/a", "/srv/Music/A", "/srv/music/\xc3\xa4", "/srv/music/b/c",
                       "/srv/music/B", "/srv/music/a b", "/srv/music/ab"},
                      QLocale(QLocale::English));
  // More texts than one piece of the work, sorted on several threads and merged: equal texts
  // share a rank and the ranks run without gaps.
  std::vector<QByteArray> many;
  // 7919 and 20011 share no factor, so the first 20011 values of i give each number from 0 to
  // 20010 once. The numbers then repeat with the other letter case, as 20011 is odd: i = 1 gives
  // "7919x" and i = 20012 gives "7919X". That leaves 20011 texts that differ by more than case,
  // hence the last rank 20010.
  for (int i = 0; i < 50000; ++i) many.push_back(QByteArray::number((i * 7919) % 20011) + (i % 2 ? "x" : "X"));
  const std::vector<uint32_t> ranks = RanksOf(many, QLocale(QLocale::English));
  QCollator collator(QLocale(QLocale::English));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<size_t> order(many.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
  EXPECT_EQ(ranks[order.front()], 0u);
  EXPECT_EQ(ranks[order.back()], 20010u);
  // Neighbours are enough here, as the order carries over from pair to pair. A rank changes
  // exactly where the text does, so 20011 different texts between ranks 0 and 20010 leave no gap.
  for (size_t k = 1; k < order.size(); ++k) {
    const int cmp = collator.compare(QString::fromLatin1(many[order[k - 1]]), QString::fromLatin1(many[order[k]]));
    ASSERT_EQ(cmp == 0, ranks[order[k - 1]] == ranks[order[k]]) << k;
    ASSERT_LE(cmp, 0) << many[order[k - 1]].toStdString() << " " << many[order[k]].toStdString();
  }
}

}  // namespace
