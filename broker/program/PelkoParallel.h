// Splits an index range over a few threads. Each index is handled by exactly
// one call of the work, so results written per index are the same whatever
// the number of threads; callers merge them in index order afterwards.
#ifndef PELKO_PARALLEL_H
#define PELKO_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace pelko {

// Calls work(begin, end) on consecutive runs of [0, n) of at most chunk
// indices. Short ranges stay on the calling thread.
template <class Work>
void PelkoParallelChunks(size_t n, size_t chunk, Work work) {
  if (n == 0) return;
  if (chunk == 0) chunk = 1;
  unsigned workers = std::thread::hardware_concurrency();
  if (workers > 8) workers = 8;
  if (n < 4 * chunk || workers < 2) {
    work((size_t)0, n);
    return;
  }
  std::atomic<size_t> next(0);
  auto run = [&] {
    for (;;) {
      const size_t start = next.fetch_add(chunk);
      if (start >= n) return;
      work(start, std::min(n, start + chunk));
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < workers; t++) threads.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer helpers: this thread takes what they would have done.
  }
  run();
  for (std::thread& t : threads) t.join();
}

// Runs prepare(c) for every c in [0, n) on a few threads, in claiming
// order, while this thread runs consume(c) for c = 0, 1, ... as soon as
// prepare(c) is done (it prepares one itself when it would otherwise
// wait for one nobody has taken). consume sees each index prepared exactly
// once, in order, whatever the timing.
template <class Prepare, class Consume>
void PelkoPipeline(size_t n, Prepare prepare, Consume consume) {
  if (n == 0) return;
  unsigned workers = std::thread::hardware_concurrency();
  if (workers > 8) workers = 8;
  if (n < 4 || workers < 2) {
    for (size_t c = 0; c < n; c++) {
      prepare(c);
      consume(c);
    }
    return;
  }
  std::atomic<size_t> next(0);
  std::vector<std::atomic<bool>> ready(n);
  for (std::atomic<bool>& r : ready) r.store(false, std::memory_order_relaxed);
  auto take = [&]() -> bool {
    const size_t c = next.fetch_add(1);
    if (c >= n) return false;
    prepare(c);
    ready[c].store(true, std::memory_order_release);
    return true;
  };
  auto run = [&] {
    while (take()) {
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < workers; t++) threads.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer helpers: this thread prepares what they would have.
  }
  for (size_t c = 0; c < n; c++) {
    while (!ready[c].load(std::memory_order_acquire)) {
      if (next.load() <= c) {
        take();
        continue;
      }
      std::this_thread::yield();
    }
    consume(c);
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace pelko

#endif
