#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "shaders/runtime/PoolThreads.h"

// Work over [0, count) in ranges, in parallel: body(begin, end) for each range. The rows of the
// compute functions run through here, and so does other bulk work of the device (clearing
// storage, decoding images).
namespace morvalen::shaders {

namespace detail {

// [0, count) in ranges of `grain`, taken in turn by plain threads (at least two, as many as
// start), the first exception stopping the hand-out and passing to the caller once every thread
// has stopped.
template <typename Body>
void for_each_range_on_threads(std::size_t count, std::size_t grain, const Body& body) {
  const std::size_t ranges = (count + grain - 1) / grain;
  const std::size_t threads_wanted = std::min<std::size_t>(ranges, std::max(2u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&] {
    for (std::size_t r = next++; r < ranges; r = next++) {
      try {
        body(r * grain, std::min(count, (r + 1) * grain));
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = ranges;
      }
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(threads_wanted);
    for (std::size_t t = 1; t < threads_wanted; ++t) threads.emplace_back(work);
  } catch (const std::exception&) {
    // A thread the system refused: the ranges go to the threads that started.
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

// Ranges of about `grain` (at least 1) on the oneTBB pool, isolated so that a thread waiting for
// its ranges never picks up unrelated outer work; an exception of the body passes to the caller.
// The first call starts the pool's threads (see PoolThreads.h). Under ThreadSanitizer, which sees
// no synchronisation inside the packaged oneTBB, the ranges run on plain threads instead: a race
// between two ranges is then reported as what it is.
template <typename Body>
void parallel_ranges(std::size_t count, std::size_t grain, const Body& body) {
  grain = std::max<std::size_t>(grain, 1);
#if defined(__SANITIZE_THREAD__)
  detail::for_each_range_on_threads(count, grain, body);
#else
  start_pool_threads();
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); });
  });
#endif
}

}  // namespace morvalen::shaders
