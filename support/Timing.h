#pragma once

#include <chrono>

namespace morvalen::bench {

// The wall-clock time of one run of `work`, in seconds.
double seconds_of(auto&& work) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace morvalen::bench
