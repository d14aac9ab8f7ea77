#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace morvalen {

// One set of the grain's process-wide random engines: the system random device on
// "/dev/urandom", a 32-bit Mersenne Twister seeded once with one value read from it, and a
// uniform distribution of doubles over [0, 1). Frames render on several host threads at once,
// so every draw holds the set's lock.
class GrainRandom {
public:
  GrainRandom();
  GrainRandom(const GrainRandom&) = delete;
  GrainRandom& operator=(const GrainRandom&) = delete;

  // One draw of the distribution from the engine (two engine outputs), rounded to float.
  float draw();

  // Restarts the engine from `seed` with a fresh distribution, so that a run can be repeated.
  void seed(std::uint32_t seed);

private:
  std::mutex mutex_;
  std::random_device device_;
  std::mt19937 engine_;
  std::uniform_real_distribution<double> distribution_{0.0, 1.0};
};

// The film grain's set and the scan grain's set: independent, built at start-up and kept until
// the process exits.
GrainRandom& film_grain_random();
GrainRandom& scan_grain_random();

}  // namespace morvalen
