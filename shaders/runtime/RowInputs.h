#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/Texture.h"

namespace morvalen::shaders {

// An input seen at the destination's size.
inline ResampledInput resampled_to(const Texture& destination, const Texture& input,
                                   ResampleFilter filter = ResampleFilter::linear) {
  return ResampledInput(input, filter, destination.width(), destination.height(), destination.depth());
}

// The loop of a function whose destination texels are computed from several inputs at the same
// place: for each grid row inside the destination, the row of every input is read at the
// destination's size (texel for texel when the sizes agree, else resampled as each input was
// set up), `body(out, count, in)` fills the `count` texels of `out` from the rows `in` (an
// std::array of N pointers, each to one input's row), and `out` is written. All input rows are
// read before the destination row is written, so an input of the destination's size may be the
// destination itself.
template <std::size_t N>
class RowInputs {
public:
  RowInputs(const Texture& destination, const Grid& grid, std::array<const ResampledInput*, N> inputs)
      : destination_(destination),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination.width())),
        inputs_(inputs) {}

  // The texels one destination row reads and writes.
  std::size_t texels_per_row() const {
    std::size_t texels = columns_;
    for (const ResampledInput* input : inputs_) texels += input->texels_per_row();
    return texels;
  }

  template <typename Body>
  void operator()(RowRange rows, const Body& body) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    std::size_t scratch = 0;
    for (const ResampledInput* input : inputs_) scratch += input->reader_scratch_size();
    float4* buffer = scratch_texels((N + 1) * width + scratch);
    std::array<const float4*, N> in;
    for (std::size_t i = 0; i < N; ++i) in[i] = buffer + (i + 1) * width;
    // Each input's reader takes its own part of the scratch space.
    std::optional<ResampledInput::Reader> readers[N];
    float4* work = buffer + (N + 1) * width;
    for (std::size_t i = 0; i < N; ++i) {
      readers[i].emplace(*inputs_[i], work);
      work += inputs_[i]->reader_scratch_size();
    }
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      for (std::size_t i = 0; i < N; ++i) readers[i]->row(y, z, buffer + (i + 1) * width);
      body(buffer, columns_, in);
      destination_.write_row(buffer, columns_, 0, y, z);
    }
  }

private:
  Texture destination_;
  Grid grid_;
  std::size_t columns_;
  std::array<const ResampledInput*, N> inputs_;
};

}  // namespace morvalen::shaders
