#pragma once

#include <random>
#include <shared_mutex>
#include <vector>

#include "processor/RandomTimeCurve.h"

namespace morvalen::impl {

// The most points one cycle of a curve may hold. A cycle holds (length + 1) × period points, and
// period and length come from render states, which may carry any integer: without this cap a
// length of 2^31 would ask for gigabytes. The sliders stay far below it (a period of at most 120
// and lengths of 24 and 120 make at most 14,520 points).
inline constexpr int max_cycle_points = 1 << 16;

// The period and length a cycle runs with: each at least 1; then the period is held to half the
// cap and the length shortened until (length + 1) × period points fit under the cap.
struct CycleShape {
  int period;
  int length;
};
CycleShape cycle_shape(int period, int length);

// The curve's working: a cycle of (length + 1) × period points is drawn when the curve starts, when
// a cycle ends and after a change of its settings. Without jitter the points lie every `period`
// indexes and the values interpolate linearly between them, so that a cycle returns the start
// value at its first call and each drawn point `period` calls later. With jitter every index
// holds a point, and each call draws two jitter factors that move the segment start by a random
// step and scale the interpolation, which makes a rougher signal that may leave the range.
//
// Draws take their 32-bit outputs from the process-wide engine (TimeCurveEngine), one per point:
// `Distribution` turns an output into a value in [0, 1), scaled onto [min, max). A point that
// comes out not finite (a NaN bound, a range wider than the floats) is the start value instead.
template <typename Distribution>
class RandomTimeCurveImpl : public RandomTimeCurveProtocol {
public:
  // A period below 1 becomes 1; nothing is drawn yet.
  RandomTimeCurveImpl(float min, float max, float start_value, int period, int length, bool period_jitter);
  virtual ~RandomTimeCurveImpl() = default;

  using RandomTimeCurveProtocol::set;

  float get_min() const override;
  float get_max() const override;
  // Stores the values as they are; a period or length below 1 (or beyond the cap) is bounded
  // when a cycle is drawn (cycle_shape).
  void set(float min, float max, int period, int length, bool period_jitter) override;
  float get_next_value() const override;

private:
  void start_cycle(CycleShape shape) const;

  float min_;
  float max_;
  float start_value_;
  int period_;
  int length_;
  mutable int frame_ = 0;          // calls taken since the cycle began
  mutable int segment_start_ = 0;  // index of the point where the current segment starts
  mutable std::vector<float> points_;
  bool period_jitter_;
  mutable std::shared_mutex mutex_;
};

extern template class RandomTimeCurveImpl<std::uniform_real_distribution<float>>;

}  // namespace morvalen::impl
