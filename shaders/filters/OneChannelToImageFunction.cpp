// "one_channel_to_image": writes a plane of the bound width and height through the channel
// transform T into one channel of the destination,
//   destination(x, y) = image(x, y) with its channel replaced by T(plane(u(x), v(y))),
// the texels of the image going to the destination (the same texture when a split is merged
// back, and then only the channel is written), so the other channels keep their values. A plane
// of the destination's size gives each texel its value; another size is stretched over the
// whole destination by linear interpolation between plane texel centres, clamped at the border.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "shaders/abi/filters/OneChannelToImage.h"
#include "shaders/filters/ChannelAccess.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/PlaneArguments.h"
#include "shaders/filters/PlaneStretch.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::one_channel_to_image;

class OneChannelToImage {
public:
  static constexpr const auto& arguments = contract::arguments;

  OneChannelToImage(const Arguments& args, const Grid& grid)
      : image_(args.texture(contract::image)),
        destination_(args.output(contract::destination)),
        size_(plane_size(args, contract::width, contract::height)),
        plane_(plane_buffer(args, contract::plane, size_).data()),
        channel_(channel_index(args, contract::channel)),
        transform_(channel_transform(args, contract::transform)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())),
        stretch_(destination_.width(), destination_.height(), size_.width, size_.height, columns_) {
    if (!image_.same_size(destination_)) throw std::runtime_error("the read and written images differ in size");
  }

  void operator()(RowRange rows) const {
    if (size_.width == 0 || size_.height == 0 || columns_ == 0) return;
    std::vector<float> line(stretch_.line_size());
    std::vector<float> values(columns_);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      stretch_.row(plane_, values.data(), y, line.data());
      transform_.apply(values.data(), values.size());
      write_channel(image_, destination_, channel_, 0, y, z, values.data(), columns_);
    }
  }

private:
  Texture image_;
  Texture destination_;
  PlaneSize size_;
  float* plane_;
  int channel_;
  ChannelTransform transform_;
  Grid grid_;
  std::size_t columns_;
  PlaneStretch stretch_;
};

}  // namespace

constinit const FunctionEntry one_channel_to_image = function_entry<OneChannelToImage>(abi::one_channel_to_image::name);

}  // namespace morvalen::shaders
