/*
 * Shuffles the row indices and walks them with a cursor. A new order replaces the old once its
 * last place is handed out, so each pass gives every index once.
 */
#include "player/playback/random_order.h"

#include <chrono>
#include <utility>

RandomOrder::RandomOrder()
    : generator_(static_cast<uint32_t>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {}

void RandomOrder::Rebuild(int n) {
  order_.resize(n > 0 ? n : 0);
  for (int i = 0; i < order_.size(); ++i) order_[i] = i;
  // The distribution needs an upper bound of at least 0, so an empty list skips the swaps.
  if (n > 0) {
    std::uniform_int_distribution<int> position(0, n - 1);
    for (int k = 0; k <= n; ++k) {
      const int a = position(generator_);
      const int b = position(generator_);
      std::swap(order_[a], order_[b]);
    }
  }
  cursor_ = -1;
}

int RandomOrder::Next() {
  if (order_.isEmpty()) return -1;
  ++cursor_;
  if (cursor_ >= order_.size()) cursor_ = static_cast<int>(order_.size()) - 1;
  // Read before the rebuild, which overwrites the order and puts the cursor back to -1.
  const int index = order_.at(cursor_);
  if (cursor_ >= order_.size() - 1) Rebuild(static_cast<int>(order_.size()));
  return index;
}

int RandomOrder::Previous() {
  if (order_.isEmpty()) return -1;
  if (cursor_ > 0) --cursor_;
  return cursor_ < 0 ? order_.first() : order_.at(cursor_);
}
