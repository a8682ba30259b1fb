#pragma once
// The random-play order of Main: a shuffled permutation of the row indices walked by a cursor.
// UI thread.
#include <QList>
#include <cstdint>
#include <random>

class RandomOrder {
 public:
  RandomOrder();  // seeded from the clock
  void Seed(uint32_t seed) { generator_.seed(seed); }

  // 0..n-1 in order, then n + 1 swaps of two independently drawn positions; cursor -1.
  void Rebuild(int n);
  // Cursor + 1 and the index there; once the cursor reaches the last place the order is
  // rebuilt. -1 when the order is empty.
  int Next();
  // Cursor - 1 when above 0, and the index at the cursor (the first one when the cursor is -1);
  // -1 when the order is empty.
  int Previous();

  int Size() const { return static_cast<int>(order_.size()); }
  int Cursor() const { return cursor_; }
  const QList<int>& Order() const { return order_; }

 private:
  QList<int> order_;
  int cursor_ = -1;
  std::mt19937 generator_;
};
