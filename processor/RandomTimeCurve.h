#pragma once

#include <memory>

namespace morvalen {

// A value that wanders at random inside a range, one step per call: a cycle of random points is
// drawn in advance, the curve walks from point to point over a fixed number of calls with linear
// interpolation in between, and when the cycle is used up a new one is drawn, starting again from
// a fixed start value. A curve knows nothing of time: one call is one step.
class RandomTimeCurveProtocol {
public:
  virtual float get_min() const = 0;
  virtual float get_max() const = 0;
  // Takes a new range, period (calls from one point to the next), length (segments per cycle)
  // and jitter flag. A call with the values the curve holds leaves it running undisturbed; any
  // change restarts the curve at its next step.
  virtual void set(float min, float max, int period, int length, bool period_jitter) = 0;
  // Without jitter.
  virtual void set(float min, float max, int period, int length);
  // Period 1 and length 24.
  virtual void set(float min, float max);
  // The next value; advances the curve by one step.
  virtual float get_next_value() const = 0;

protected:
  // Curves are owned and deleted through RandomTimeCurve, never through this interface.
  ~RandomTimeCurveProtocol() = default;
};

// The curve its owners hold: a front over the shared implementation.
class RandomTimeCurve : public RandomTimeCurveProtocol {
public:
  // The distribution of the drawn points; every curve draws them uniformly, whatever is asked.
  enum DistributionType : int { Uniform = 0 };

  // Nothing is drawn here; a period below 1 becomes 1.
  RandomTimeCurve(float min, float max, float start_value, int period, int length, bool period_jitter,
                  DistributionType type);
  virtual ~RandomTimeCurve();

  float get_min() const override;
  float get_max() const override;
  void set(float min, float max, int period, int length, bool period_jitter) override;
  void set(float min, float max, int period, int length) override;
  void set(float min, float max) override;
  float get_next_value() const override;

private:
  std::shared_ptr<RandomTimeCurveProtocol> impl_;
};

}  // namespace morvalen
