#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace morvalen::fxplug::sdk {

// The queue of the thread that owns the on-screen views. Any thread posts work; the host's main
// loop drains it, running the work in the order it was posted.
class MainQueue {
public:
  void post(std::function<void()> task);
  // Runs the work posted so far, and what that work posts, until the queue is empty; returns
  // how many tasks ran. One drain at a time: a second caller waits for the first.
  std::size_t drain();
  std::size_t pending() const;

private:
  mutable std::mutex mutex_;
  std::mutex drain_mutex_;
  std::deque<std::function<void()>> tasks_;
};

// The process's main queue.
MainQueue& main_queue();

}  // namespace morvalen::fxplug::sdk
