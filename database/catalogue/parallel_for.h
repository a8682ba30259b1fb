#pragma once
// Work spread over the machine's cores for the catalogue's bulk passes (reading the file,
// preparing search texts, collation keys). Each call returns only when all of its work is done.
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Threads a pass of `count` independent pieces uses: the cores, at most 16, at most `count`.
inline qsizetype ParallelThreads(qsizetype count) {
  return std::max<qsizetype>(
      1, std::min<qsizetype>({count, static_cast<qsizetype>(std::max(1u, std::thread::hardware_concurrency())), 16}));
}

// Runs work(i) for i in [0, count) on up to ParallelThreads(count) threads (this one among
// them), each taking the next piece when done with one.
template <typename Work>
void ParallelFor(qsizetype count, Work work) {
  const qsizetype threads = ParallelThreads(count);
  if (threads <= 1) {
    for (qsizetype i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<qsizetype> next{0};
  auto run = [&] {
    for (qsizetype i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (qsizetype t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
}
