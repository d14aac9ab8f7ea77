/*
 * A mutex-guarded task list that any thread may post to and one caller at a time drains in FIFO
 * order.
 */
#include "fxplug/sdk/MainQueue.h"

#include <utility>

namespace morvalen::fxplug::sdk {

void MainQueue::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::size_t MainQueue::drain() {
  const std::lock_guard draining(drain_mutex_);
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      // Only the pop happens under mutex_. The task runs after the lock is released, so it may
      // call post without deadlocking, and whatever it posts is picked up on a later turn of this
      // loop.
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

std::size_t MainQueue::pending() const {
  const std::lock_guard lock(mutex_);
  return tasks_.size();
}

MainQueue& main_queue() {
  // A function-local static is built on the first call, and C++ makes that initialisation
  // thread-safe.
  static MainQueue queue;
  return queue;
}

}  // namespace morvalen::fxplug::sdk
