// "image_to_one_channel": one channel of the source texture, through the channel transform T,
// into a plane of the bound width and height,
//   plane(i, j) = Σ_s a(i, j, s) · T(source(s).channel),
// a(i, j, s) the share of plane texel (i, j)'s area that source texel s covers. A plane of the
// source's size takes each texel as it is; another size takes the area average of the source
// texels under each plane texel, fractional coverage included, so a 4:1 reduction averages every
// 4 × 4 block.
#include <algorithm>
#include <vector>

#include "shaders/abi/filters/ImageToOneChannel.h"
#include "shaders/filters/AreaReduction.h"
#include "shaders/filters/ChannelAccess.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/PlaneArguments.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::image_to_one_channel;

class ImageToOneChannel {
public:
  static constexpr const auto& arguments = contract::arguments;

  ImageToOneChannel(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        size_(plane_size(args, contract::width, contract::height)),
        plane_(plane_buffer(args, contract::plane, size_).data()),
        channel_(channel_index(args, contract::channel)),
        transform_(channel_transform(args, contract::transform)),
        grid_(grid),
        same_size_(source_.width() == size_.width && source_.height() == size_.height),
        reduction_(source_.width(), source_.height(), size_.width, size_.height,
                   same_size_ ? 0 : std::min<std::size_t>(grid.width, size_.width)) {}

  void operator()(RowRange rows) const {
    if (size_.width == 0 || source_.width() == 0 || source_.height() == 0) return;
    const std::size_t columns = std::min<std::size_t>(grid_.width, size_.width);
    std::vector<float> sums(same_size_ ? 0 : source_.width());
    std::vector<float> line(same_size_ ? 0 : source_.width());
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= size_.height || z > 0) continue;
      float* target = plane_ + y * size_.width;
      if (same_size_) {
        read_channel(target, 0, columns, y);
      } else {
        reduction_.reduce_row<1>(target, columns, y, sums.data(), line.data(),
                                  [&](std::size_t sy, float* out) { read_channel(out, 0, source_.width(), sy); });
      }
    }
  }

private:
  // `count` values of the channel from column x of source row y, transformed.
  void read_channel(float* target, std::size_t x, std::size_t count, std::size_t y) const {
    shaders::read_channel(source_, channel_, x, y, 0, target, count);
    transform_.apply(target, count);
  }

  Texture source_;
  PlaneSize size_;
  float* plane_;
  int channel_;
  ChannelTransform transform_;
  Grid grid_;
  bool same_size_;
  AreaReduction reduction_;  // of no columns when the plane is of the source's size
};

}  // namespace

constinit const FunctionEntry image_to_one_channel = function_entry<ImageToOneChannel>(abi::image_to_one_channel::name);

}  // namespace morvalen::shaders
