// "kernel_bilinear", "kernel_bicubic", "kernel_box_average": write the source into the
// destination at the destination's size,
//   destination(i) = Σ_j w(i, j) · source(j), separably along x, y and z,
// with the tent, Catmull-Rom or exact area-mean weights of shaders/Resampling.h (filters
// stretched over the footprint of a destination texel when reducing, clamp to edge). A source of
// the destination's size is copied texel for texel (byte for byte when the formats agree).
#include <algorithm>
#include <cstring>

#include "shaders/abi/filters/Resample.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

template <ResampleFilter Filter>
class Resample {
public:
  static constexpr const auto& arguments = abi::resample::arguments;

  Resample(const Arguments& args, const Grid& grid)
      : destination_(args.output(abi::resample::destination)),
        input_(args.texture(abi::resample::source), Filter, destination_.width(), destination_.height(),
               destination_.depth()),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())),
        unchanged_(input_.same_size() && input_.texture().data() == destination_.data() &&
                   input_.texture().format() == destination_.format()),
        copies_bytes_(input_.same_size() && input_.texture().format() == destination_.format()) {}

  std::size_t texels_per_row() const { return input_.texels_per_row(); }

  void operator()(RowRange rows) const {
    if (unchanged_ || columns_ == 0) return;
    if (copies_bytes_) return copy_rows(rows);
    float4* line = scratch_texels(destination_.width() + input_.reader_scratch_size());
    ResampledInput::Reader reader(input_, line + destination_.width());
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      reader.row(y, z, line);
      destination_.write_row(line, columns_, 0, y, z);
    }
  }

private:
  // A source of the destination's size and format: its rows' bytes, as converting them to float
  // and back would give them.
  void copy_rows(RowRange rows) const {
    const Texture& source = input_.texture();
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      std::memcpy(destination_.texel(0, y, z), source.texel(0, y, z), columns_ * destination_.bytes_per_texel());
    }
  }

  Texture destination_;
  ResampledInput input_;
  Grid grid_;
  std::size_t columns_;
  bool unchanged_;
  bool copies_bytes_;
};

}  // namespace

constinit const FunctionEntry kernel_bilinear =
    function_entry<Resample<ResampleFilter::linear>>(abi::resample::names[abi::resample::bilinear]);
constinit const FunctionEntry kernel_bicubic =
    function_entry<Resample<ResampleFilter::cubic>>(abi::resample::names[abi::resample::bicubic]);
constinit const FunctionEntry kernel_box_average =
    function_entry<Resample<ResampleFilter::box>>(abi::resample::names[abi::resample::box_average]);

}  // namespace morvalen::shaders
