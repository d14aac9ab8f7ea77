/*
 * Forwards every curve call to a shared implementation that draws its points uniformly; the
 * shorter set overloads fill in defaults before reaching the full one.
 */
#include "processor/RandomTimeCurve.h"

#include <random>

#include "processor/RandomTimeCurveImpl.h"

namespace morvalen {

void RandomTimeCurveProtocol::set(float min, float max, int period, int length) {
  set(min, max, period, length, false);
}

// Passes through the four-argument form, which in turn switches jitter off.
void RandomTimeCurveProtocol::set(float min, float max) { set(min, max, 1, 24); }

// The distribution type is ignored: the implementation is always built on a uniform float
// distribution.
RandomTimeCurve::RandomTimeCurve(float min, float max, float start_value, int period, int length, bool period_jitter,
                                 DistributionType /*type: every curve draws uniformly*/)
    : impl_(std::make_shared<impl::RandomTimeCurveImpl<std::uniform_real_distribution<float>>>(
          min, max, start_value, period, length, period_jitter)) {}

RandomTimeCurve::~RandomTimeCurve() = default;

float RandomTimeCurve::get_min() const { return impl_->get_min(); }
float RandomTimeCurve::get_max() const { return impl_->get_max(); }

void RandomTimeCurve::set(float min, float max, int period, int length, bool period_jitter) {
  impl_->set(min, max, period, length, period_jitter);
}

// The implementation has no four-argument override of its own, so this reaches the interface's
// form, which sets jitter to false.
void RandomTimeCurve::set(float min, float max, int period, int length) { impl_->set(min, max, period, length); }

void RandomTimeCurve::set(float min, float max) { set(min, max, 1, 24); }

float RandomTimeCurve::get_next_value() const { return impl_->get_next_value(); }

}  // namespace morvalen
