/*
 * Provides the one random engine shared by every time curve, made on first use and seeded from the
 * random device; reseeding holds the same lock as every draw.
 */
#include "processor/TimeCurveEngine.h"

namespace morvalen::impl {

TimeCurveEngine& TimeCurveEngine::instance() {
  // A function-local static, so the engine is built once, thread-safely, on the first call.
  static TimeCurveEngine engine;
  return engine;
}

TimeCurveEngine::TimeCurveEngine() {
  std::random_device device("/dev/urandom");
  generator_.seed(static_cast<std::uint32_t>(device()));
}

void TimeCurveEngine::reseed(std::uint32_t seed) {
  std::scoped_lock lock(mutex_);
  generator_.seed(seed);
}

}  // namespace morvalen::impl
