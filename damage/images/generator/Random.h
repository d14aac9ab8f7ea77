#pragma once

#include <cstdint>
#include <string_view>

namespace morvalen::patchgen {

// A small random generator (xoshiro256** seeded through splitmix64) with its own
// distributions, so that the images depend on nothing but the seed: no library's distribution
// algorithms, no platform's random device.
class Random {
public:
  explicit Random(std::uint64_t seed);

  // Seeded by the 64-bit FNV-1a hash of the name: every image has its own stream, whatever
  // order the images are made in.
  static Random for_name(std::string_view name);

  std::uint64_t next();
  // Uniform in [0, 1), 53 bits.
  double uniform();
  // Uniform in [low, high).
  double uniform(double low, double high);
  // Uniform over the integers low to high, both included.
  int integer(int low, int high);
  bool chance(double probability);
  // Either sign with equal chance.
  double sign();
  // Approximately normal (mean 0, deviation 1): the sum of twelve uniforms less six.
  double normal();

private:
  std::uint64_t state_[4];
};

}  // namespace morvalen::patchgen
