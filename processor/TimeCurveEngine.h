#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace morvalen::impl {

// The one random engine of every time curve in the process: a 32-bit Mersenne Twister seeded
// once from the random device on "/dev/urandom". The host asks for plug-in states on several
// threads at once, so every use of the engine holds its lock; a curve takes all the draws of one
// step (or of one new cycle) under a single hold.
class TimeCurveEngine {
public:
  static TimeCurveEngine& instance();

  // Runs `draws(generator)` under the lock and returns what it returns.
  template <typename Draws>
  decltype(auto) draw(Draws&& draws) {
    std::scoped_lock lock(mutex_);
    return draws(generator_);
  }

  // Restarts the engine from a known seed, so that tests can repeat its outputs.
  void reseed(std::uint32_t seed);

private:
  TimeCurveEngine();

  std::mutex mutex_;
  std::mt19937 generator_;
};

}  // namespace morvalen::impl
