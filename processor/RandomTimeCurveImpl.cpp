#include "processor/RandomTimeCurveImpl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "processor/TimeCurveEngine.h"

namespace morvalen::impl {

CycleShape cycle_shape(int period, int length) {
  const int p = std::clamp(period, 1, max_cycle_points / 2);
  return {p, std::clamp(length, 1, max_cycle_points / p - 1)};
}

template <typename Distribution>
RandomTimeCurveImpl<Distribution>::RandomTimeCurveImpl(float min, float max, float start_value, int period, int length,
                                                       bool period_jitter)
    : min_(min),
      max_(max),
      start_value_(start_value),
      period_(std::max(period, 1)),
      length_(length),
      period_jitter_(period_jitter) {}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::get_min() const {
  std::shared_lock lock(mutex_);
  return min_;
}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::get_max() const {
  std::shared_lock lock(mutex_);
  return max_;
}

template <typename Distribution>
void RandomTimeCurveImpl<Distribution>::set(float min, float max, int period, int length, bool period_jitter) {
  std::unique_lock lock(mutex_);
  // A NaN bound never equals anything, so it counts as a change.
  const bool changed = !(min == min_) || !(max == max_) || period_jitter != period_jitter_;
  const bool reshaped = period != period_ || length != length_;
  min_ = min;
  max_ = max;
  period_jitter_ = period_jitter;
  period_ = period;
  length_ = length;
  if (changed || reshaped) points_.clear();
}

template <typename Distribution>
void RandomTimeCurveImpl<Distribution>::start_cycle(CycleShape shape) const {
  const int count = (shape.length + 1) * shape.period;
  const int step = period_jitter_ ? 1 : shape.period;
  points_.assign(static_cast<std::size_t>(count), 0.0f);
  TimeCurveEngine::instance().draw([&](std::mt19937& generator) {
    Distribution unit(0.0f, 1.0f);
    for (int i = 0; i < count; i += step) {
      float point = start_value_;
      if (i != 0 && i != count - 1) {
        point = min_ + (max_ - min_) * unit(generator);
        // A range that is not finite draws nothing usable: the curve then holds its start value.
        if (!std::isfinite(point)) point = start_value_;
      }
      points_[static_cast<std::size_t>(i)] = point;
    }
  });
  frame_ = 0;
  segment_start_ = 0;
}

template <typename Distribution>
float RandomTimeCurveImpl<Distribution>::get_next_value() const {
  std::unique_lock lock(mutex_);
  const CycleShape shape = cycle_shape(period_, length_);
  if (frame_ >= shape.length * shape.period || frame_ == 0 || points_.empty()) start_cycle(shape);

  float stretch = 1.0f;  // scales the segment's step
  float reach = 1.0f;    // scales the interpolation
  if (period_jitter_) {
    TimeCurveEngine::instance().draw([&](std::mt19937& generator) {
      Distribution unit(0.0f, 1.0f);
      stretch = unit(generator);
      reach = unit(generator);
    });
  }
  const int step = static_cast<int>(static_cast<float>(shape.period) * stretch);
  if (frame_ != 0 && frame_ % shape.period == 0) segment_start_ += step;
  // Indexes stay inside the cycle: the start moves at most `period` every `period` calls, so it
  // ends a cycle at (length − 1) × period at most, and the point after it at length × period.
  const auto steps = static_cast<float>(frame_ - segment_start_);
  const float t = step != 0 ? steps / static_cast<float>(step) : steps / static_cast<float>(shape.period);
  const float a = points_[static_cast<std::size_t>(segment_start_)];
  const float b = points_[static_cast<std::size_t>(segment_start_ + step)];
  ++frame_;
  return a + (b - a) * (reach * t);
}

template class RandomTimeCurveImpl<std::uniform_real_distribution<float>>;

}  // namespace morvalen::impl
