#pragma once

// Slider value records: a user's value together with the slider's own bounds, so that a kernel
// can map the value to the number it needs. Evaluated in single precision, never clamped.
namespace morvalen::states {

struct Range {
  float low;
  float high;
};

struct Limits {
  float value;
  float min;
  float max;
  Range range;  // output interval of get_normalized_value; not stored with the state

  float get_value() const { return value; }
  float get_normalized_value() const { return range.low + (value - min) / (max - min) * (range.high - range.low); }
};

struct Segment {
  float value;
  float min;
  float max;

  float get_value() const { return (value - min) / (max - min) + min; }
  float get_effective_value() const {
    const float x = get_value();
    return 0.12f * (x * x) + 0.68f * x + 0.2f;
  }
};

struct Threshold {
  float upper_value;
  float min;
  float max;

  float get_upper() const { return 0.5f + 0.5f * (1.0f - (upper_value - min) / (max - min)); }
};

// Bounds and value only; parameter ranges are built from it.
struct Cut {
  float value;
  float min;
  float max;
};

}  // namespace morvalen::states
