// "image_to_channel_planes": every channel c with a plane bound, through its transform T_c, into
// its plane of the bound width and height,
//   plane_c(i, j) = Σ_s a(i, j, s) · T_c(source(s).c),
// a(i, j, s) the share of plane texel (i, j)'s area that source texel s covers, as
// "image_to_one_channel" gives each plane, bit for bit. Each source row is read once as float4
// texels and reduced for all channels together, each lane summed as its channel alone would be.
#include <algorithm>
#include <vector>

#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/filters/AreaReduction.h"
#include "shaders/filters/ChannelPlanes.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::channel_planes::split;

class ImageToChannelPlanes {
public:
  static constexpr const auto& arguments = contract::arguments;

  ImageToChannelPlanes(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        planes_(channel_planes(args, contract::layout, contract::plane)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, planes_.size.width)),
        same_size_(source_.width() == planes_.size.width && source_.height() == planes_.size.height),
        reduction_(source_.width(), source_.height(), planes_.size.width, planes_.size.height,
                   same_size_ ? 0 : columns_) {}

  void operator()(RowRange rows) const {
    if (planes_.size.width == 0 || source_.width() == 0 || source_.height() == 0) return;
    const std::size_t width = source_.width();
    // The plane texels of a row, then (when reduced) a source row and its column sums.
    float4* texels = scratch_texels(columns_ + (same_size_ ? 0 : 2 * width));
    float4* line = texels + columns_;
    float4* sums = line + width;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= planes_.size.height || z > 0) continue;
      if (same_size_) {
        read_row(texels, columns_, y);
      } else {
        reduction_.reduce_row<4>(&texels->x, columns_, y, &sums->x, &line->x, [&](std::size_t sy, float* out) {
          read_row(reinterpret_cast<float4*>(out), width, sy);
        });
      }
      const float* values = &texels->x;
      for (std::size_t c = 0; c < 4; ++c) {
        float* plane = planes_.plane[c];
        if (!plane) continue;
        float* target = plane + y * planes_.size.width;
        for (std::size_t x = 0; x < columns_; ++x) target[x] = values[4 * x + c];
      }
    }
  }

private:
  // The first `count` texels of source row y, transformed.
  void read_row(float4* target, std::size_t count, std::size_t y) const {
    source_.read_row(target, count, 0, y);
    planes_.transform.apply(&target->x, count);
  }

  Texture source_;
  ChannelPlanes planes_;
  Grid grid_;
  std::size_t columns_;
  bool same_size_;
  AreaReduction reduction_;  // of no columns when the planes are of the source's size
};

}  // namespace

constinit const FunctionEntry image_to_channel_planes =
    function_entry<ImageToChannelPlanes>(abi::channel_planes::split_name);

}  // namespace morvalen::shaders
