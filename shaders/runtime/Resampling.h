#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shaders/runtime/Texture.h"
#include "shaders/runtime/Vector.h"

// Resampling of a texture to another size, separably along each axis, with the footprint of an
// output texel taken into account so that reductions do not alias. Coordinates are continuous:
// input texel j covers [j, j + 1] and has its centre at j + 0.5; output texel i has its centre at
// c = (i + 0.5) · s in input texels, s = input size / output size. Inputs outside the texture are
// those of the nearest edge texel (clamp to edge).
//   linear   tent filter 1 − |t|, |t| < 1;
//   cubic    Catmull-Rom (Keys, a = −0.5), |t| < 2: interpolating, may overshoot at hard edges;
//            both with t = (j + 0.5 − c) / max(1, s): plain interpolation when enlarging, the
//            filter stretched over the footprint when reducing; weights normalised to sum 1;
//   box      the exact area mean of the input over the footprint [i·s, (i + 1)·s].
// An axis of equal size is the identity, read texel for texel.
namespace morvalen::shaders {

enum class ResampleFilter : std::int32_t { linear = 0, cubic = 1, box = 2 };

// The filter of a resampling-mode number (abi::resample::Mode); throws std::runtime_error naming
// `function` for any other number.
ResampleFilter resample_filter(std::int32_t mode, const char* function);

// The taps of every output texel along one axis.
class AxisTaps {
public:
  AxisTaps(ResampleFilter filter, std::uint32_t input_size, std::uint32_t output_size);

  bool identity() const { return identity_; }
  // Taps of output texel i: index(k) and weight(k) for k in [first(i), first(i + 1)).
  std::uint32_t first(std::size_t i) const { return first_[i]; }
  std::uint32_t index(std::size_t k) const { return index_[k]; }
  float weight(std::size_t k) const { return weight_[k]; }
  const std::uint32_t* indices() const { return index_.data(); }
  const float* weights() const { return weight_.data(); }

private:
  bool identity_;
  std::vector<std::uint32_t> first_;
  std::vector<std::uint32_t> index_;
  std::vector<float> weight_;
};

// One input texture as seen at the size of an output grid: rows of the input resampled to the
// output's width, height and depth.
class ResampledInput {
public:
  ResampledInput(const Texture& input, ResampleFilter filter, std::uint32_t width, std::uint32_t height,
                 std::uint32_t depth);

  const Texture& texture() const { return input_; }
  bool same_size() const { return same_size_; }
  // Texels of scratch space that `row` needs: the input's width.
  std::size_t scratch_size() const { return input_.width(); }
  // Output row (y, z), `width` texels, into `target`; `scratch` holds scratch_size() texels.
  void row(std::size_t y, std::size_t z, float4* target, float4* scratch) const;

private:
  Texture input_;
  std::uint32_t width_;
  bool same_size_;
  bool single_texel_;
  AxisTaps x_;
  AxisTaps y_;
  AxisTaps z_;
};

}  // namespace morvalen::shaders
