#include "shaders/runtime/PoolThreads.h"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace morvalen::shaders {

namespace {

// How long a worker may take to arrive once asked for. One that takes longer was not refused,
// but the machine is too busy to wait for it: the starting stops there.
constexpr std::chrono::seconds arrival_limit{5};

// Where each worker that arrives reports, and then waits until the starting is over: a worker
// that went back to sleep would be the one woken for the next request, instead of a new thread.
struct StartingGate {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t arrived = 0;
  bool open = false;
};

// Starts up to `wanted` workers, one at a time, and gives how many arrived. oneTBB serves an
// arena with one worker slot by waking or starting exactly one worker, on the thread that first
// puts work in it: a request per arena makes this thread start each worker itself, where a
// refusal is thrown to it, and not a worker start the next.
std::size_t start_workers(std::size_t wanted) {
  const auto gate = std::make_shared<StartingGate>();
  std::vector<std::unique_ptr<tbb::task_arena>> arenas;
  std::size_t arrived = 0;
  try {
    arenas.reserve(wanted);
    while (arrived < wanted) {
      auto arena = std::make_unique<tbb::task_arena>(2, 1);
      try {
        arena->enqueue([gate] {
          std::unique_lock lock(gate->mutex);
          ++gate->arrived;
          gate->changed.notify_all();
          gate->changed.wait(lock, [&] { return gate->open; });
        });
      } catch (...) {
        // oneTBB leaves the request of an arena whose worker it failed to start half made: the
        // arena is not touched again, not even to destroy it.
        static_cast<void>(arena.release());
        throw;
      }
      arenas.push_back(std::move(arena));
      std::unique_lock lock(gate->mutex);
      if (!gate->changed.wait_for(lock, arrival_limit, [&] { return gate->arrived > arrived; })) break;
      ++arrived;
    }
  } catch (...) {
    // The system refused a thread (or memory for the request): the pool keeps those that came.
  }
  {
    const std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  return arrived;
}

}  // namespace

void start_pool_threads() noexcept {
  static const bool started = [] {
    try {
      const std::size_t allowed =
          tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
      const std::size_t wanted = allowed > 1 ? allowed - 1 : 0;
      const std::size_t workers = start_workers(wanted);
      if (workers < wanted) {
        // Never destroyed: the pool must not ask for the workers that did not start.
        new tbb::global_control(tbb::global_control::max_allowed_parallelism, workers + 1);
      }
    } catch (...) {
      // No memory left to keep the pool small: it may then ask for the missing workers again.
    }
    return true;
  }();
  static_cast<void>(started);
}

}  // namespace morvalen::shaders
