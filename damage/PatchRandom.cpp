/*
 * Holds the process-wide random state. One locked engine serves the patch draws, and seed values
 * come from the device or an injected seed. draw_patch_count uses its own generator, so a seed
 * maps to one count.
 */
#include "damage/PatchRandom.h"

namespace morvalen::impl {

PatchRandom& PatchRandom::instance() {
  // Built on first call; C++ makes that start thread-safe.
  static PatchRandom random;
  return random;
}

PatchRandom::PatchRandom() : device_("/dev/urandom") { engine_.gen.seed(static_cast<std::uint32_t>(device_())); }

std::uint32_t PatchRandom::seed_value() {
  std::scoped_lock lock(mutex_);
  return injected_ ? *injected_ : static_cast<std::uint32_t>(device_());
}

void PatchRandom::inject_seed(std::optional<std::uint32_t> seed) {
  std::scoped_lock lock(mutex_);
  injected_ = seed;
  if (seed) {
    // Resetting to a default Engine also resets the distributions, so a seeded run repeats
    // exactly. Clearing the seed leaves the engine as it is.
    engine_ = Engine{};
    engine_.gen.seed(*seed);
  }
}

std::uint64_t draw_patch_count(std::uint32_t seed, std::uint64_t n) {
  // A fresh generator on every call, so equal seeds give equal counts. Example: n = 20 draws from
  // [10, 20], and n = 5 draws from [0, 5].
  std::mt19937_64 generator(seed);
  return std::uniform_int_distribution<std::uint64_t>(n > 10 ? n - 10 : 0, n)(generator);
}

}  // namespace morvalen::impl
