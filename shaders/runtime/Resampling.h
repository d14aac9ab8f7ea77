#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shaders/runtime/Texture.h"
#include "shaders/runtime/Vector.h"
#include "shaders/runtime/VectorWidth.h"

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
  // Output texels along the axis (0 for an identity axis, which has them all).
  std::size_t outputs() const { return identity_ ? 0 : first_.size() - 1; }
  // Taps of output texel i: index(k) and weight(k) for k in [first(i), first(i + 1)).
  std::uint32_t first(std::size_t i) const { return first_[i]; }
  std::uint32_t index(std::size_t k) const { return index_[k]; }
  float weight(std::size_t k) const { return weight_[k]; }
  // Taps of all output texels.
  std::size_t taps() const { return index_.size(); }
  // The most input texels between the first and the last tap of one output texel, taps in
  // between or not; and the mean number of taps.
  std::size_t max_span() const;
  double mean_taps() const;
  const std::uint32_t* indices() const { return index_.data(); }
  // Every output texel of a line, target[i] = Σ_k weight(k) · line[index(k)], the products
  // added in tap order from +0; vectorised. Not for an identity axis.
  void sum(const float4* line, float4* target) const { sum(line, target, 0, first_.size() - 1); }
  // The same for output texels [begin, end) alone.
  void sum(const float4* line, float4* target, std::size_t begin, std::size_t end) const;
  // The same in a chosen register width; both give the same bits.
  void sum_as(detail::VectorWidth width, const float4* line, float4* target, std::size_t begin, std::size_t end) const;
  // The same for output texel i alone, in scalar code: the reference of `sum`.
  float4 sum_one(const float4* line, std::size_t i) const;
  const float* weights() const { return weight_.data(); }
  bool halving_block(std::size_t i) const { return halving_block_[i]; }
  bool consecutive_block(std::size_t i) const { return consecutive_block_[i]; }

private:
  bool identity_;
  std::vector<std::uint32_t> first_;
  std::vector<std::uint32_t> index_;
  std::vector<float> weight_;
  // Whether output texels i to i + 15 halve the line: the same consecutive taps and weights each,
  // every one starting two input texels after the one before.
  std::vector<bool> halving_block_;
  // Whether output texels i to i + 15 each take one or more consecutive input texels (indices
  // rising by one from tap to tap), their tap counts differing by one at most, as the outputs of
  // a reduction by a factor that is not whole do.
  std::vector<bool> consecutive_block_;
  void find_blocks();
};

struct TapSpan;

// One input texture as seen at the size of an output grid: rows of the input resampled to the
// output's width, height and depth. Rows are made by a Reader. Inputs of float or half texels
// resampled along x are summed along y and z straight from their rows, a strip of columns at a
// time just before the sums along x read them; other inputs are converted to float4 into a ring
// of rows, so that the output rows of a range, taken in order, convert each input row once.
class ResampledInput {
public:
  ResampledInput(const Texture& input, ResampleFilter filter, std::uint32_t width, std::uint32_t height,
                 std::uint32_t depth);

  const Texture& texture() const { return input_; }
  bool same_size() const { return same_size_; }
  // A 1 × 1 × 1 input: every output texel is its one texel.
  bool single_texel() const { return single_texel_; }
  // Texels of scratch space that `row` needs: the input's width.
  std::size_t scratch_size() const { return input_.width(); }
  // Texels of scratch space that a Reader needs.
  std::size_t reader_scratch_size() const { return (ring_slots_ + 1) * input_.width(); }
  // Output row (y, z), `width` texels, into `target`; `scratch` holds scratch_size() texels.
  // Each call converts the input rows it needs afresh: rows taken in order go through a Reader.
  void row(std::size_t y, std::size_t z, float4* target, float4* scratch) const;
  // The texels that making one output row reads and writes, on average.
  std::size_t texels_per_row() const;

  // The most input rows the ring holds, and the most bytes it may take.
  static constexpr std::size_t max_ring_slots = 64;
  static constexpr std::size_t max_ring_bytes = std::size_t{1} << 20;
  // The most input rows summed where they lie for one output row (more go through the general
  // path), the output columns of a strip, and the most rows of the next output row fetched ahead.
  static constexpr std::size_t max_direct_rows = 64;
  static constexpr std::size_t strip_texels = 128;
  static constexpr std::size_t max_coming_rows = 8;

  // Output rows from one range of rows, `width` texels each. `scratch` holds
  // reader_scratch_size() texels and belongs to the reader while it lives.
  class Reader {
  public:
    Reader(const ResampledInput& input, float4* scratch) : Reader(input, scratch, input.ring_slots_) {}
    // Output row (y, z) into `target`.
    void row(std::size_t y, std::size_t z, float4* target);

  private:
    friend class ResampledInput;
    Reader(const ResampledInput& input, float4* scratch, std::size_t ring_slots);

    // Output row (y, z) from input rows of float or half texels read where they lie, a strip
    // of columns at a time.
    void direct_row(std::size_t y, const TapSpan& rows, const TapSpan& slices, float4* target);
    // Input row y of slice z as float4, converted at most once while it stays in the ring.
    const float4* input_row(std::uint32_t y, std::uint32_t z);

    const ResampledInput& input_;
    float4* ring_;
    float4* line_;
    std::size_t ring_slots_;
    std::array<std::int64_t, max_ring_slots> held_;
  };

private:
  bool taps_needed() const { return !same_size_ && !single_texel_; }

  Texture input_;
  std::uint32_t width_;
  bool same_size_;
  bool single_texel_;
  AxisTaps x_;
  AxisTaps y_;
  AxisTaps z_;
  // Slots of the ring of converted input rows; 0 when rows are converted as they are summed.
  std::size_t ring_slots_ = 0;
  // Rows of float or half texels, reduced or enlarged along x: summed where they lie, a strip of
  // output columns at a time; strip_reach_[s] is the input columns that strips 0 to s read.
  bool direct_rows_ = false;
  std::vector<std::uint32_t> strip_reach_;
};

}  // namespace morvalen::shaders
