/*
 * Defines the film and scan random sets as file-local statics, each drawn from and reseeded under
 * its own lock.
 */
#include "kernels/grain/GrainRandom.h"

namespace morvalen {

namespace {

GrainRandom film_set;
GrainRandom scan_set;

}  // namespace

// device_ is declared before engine_, so it is built first and can supply the engine's single seed
// value.
GrainRandom::GrainRandom() : device_("/dev/urandom"), engine_(static_cast<std::uint32_t>(device_())) {}

float GrainRandom::draw() {
  std::scoped_lock lock(mutex_);
  return static_cast<float>(distribution_(engine_));
}

void GrainRandom::seed(std::uint32_t seed) {
  std::scoped_lock lock(mutex_);
  engine_.seed(seed);
  distribution_.reset();
}

GrainRandom& film_grain_random() { return film_set; }
GrainRandom& scan_grain_random() { return scan_set; }

}  // namespace morvalen
