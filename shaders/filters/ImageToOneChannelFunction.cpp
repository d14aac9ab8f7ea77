// "image_to_one_channel": one channel of the source texture, through the channel transform T,
// into a plane of the bound width and height,
//   plane(i, j) = Σ_s a(i, j, s) · T(source(s).channel),
// a(i, j, s) the share of plane texel (i, j)'s area that source texel s covers. A plane of the
// source's size takes each texel as it is; another size takes the area average of the source
// texels under each plane texel, fractional coverage included, so a 4:1 reduction averages every
// 4 × 4 block.
#include <algorithm>
#include <cmath>
#include <vector>

#include "shaders/abi/filters/ImageToOneChannel.h"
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
        x_ratio_(static_cast<double>(source_.width()) / static_cast<double>(std::max<std::size_t>(size_.width, 1))),
        y_ratio_(static_cast<double>(source_.height()) / static_cast<double>(std::max<std::size_t>(size_.height, 1))) {
    if (same_size_ || size_.width == 0) return;
    // Each plane column's source columns and their shares of its area, laid out one after another.
    const std::size_t columns = std::min<std::size_t>(grid.width, size_.width);
    for (std::size_t px = 0; px < columns; ++px) {
      const Span span = span_of(px, x_ratio_, source_.width());
      column_first_.push_back(static_cast<std::uint32_t>(span.first));
      column_start_.push_back(static_cast<std::uint32_t>(column_weights_.size()));
      for (std::size_t sx = span.first; sx < span.last; ++sx) {
        column_weights_.push_back(static_cast<float>(span.coverage(sx) / span.length()));
      }
    }
    column_start_.push_back(static_cast<std::uint32_t>(column_weights_.size()));
  }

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
        reduce_row(target, columns, y, sums.data(), line.data());
      }
    }
  }

private:
  // `count` values of the channel from column x of source row y, transformed.
  void read_channel(float* target, std::size_t x, std::size_t count, std::size_t y) const {
    shaders::read_channel(source_, channel_, x, y, 0, target, count);
    transform_.apply(target, count);
  }

  // Plane row y as the area average of the source rows and columns it covers.
  void reduce_row(float* target, std::size_t columns, std::size_t y, float* sums, float* line) const {
    const std::size_t width = source_.width();
    std::fill(sums, sums + width, 0.0f);
    const Span rows = span_of(y, y_ratio_, source_.height());
    for (std::size_t sy = rows.first; sy < rows.last; ++sy) {
      const auto weight = static_cast<float>(rows.coverage(sy) / rows.length());
      if (weight <= 0.0f) continue;
      read_channel(line, 0, width, sy);
      for (std::size_t x = 0; x < width; ++x) sums[x] += weight * line[x];
    }
    for (std::size_t px = 0; px < columns; ++px) {
      const float* from = sums + column_first_[px];
      const float* weights = column_weights_.data() + column_start_[px];
      const std::size_t count = column_start_[px + 1] - column_start_[px];
      float sum = 0.0f;
      for (std::size_t k = 0; k < count; ++k) sum += weights[k] * from[k];
      target[px] = sum;
    }
  }

  // The source texels under plane texel i: [i·ratio, (i + 1)·ratio), clipped to the source.
  struct Span {
    double begin;
    double end;
    std::size_t first;
    std::size_t last;  // one past
    double coverage(std::size_t s) const {
      return std::min(end, static_cast<double>(s + 1)) - std::max(begin, static_cast<double>(s));
    }
    double length() const { return end - begin; }
  };

  static Span span_of(std::size_t i, double ratio, std::size_t extent) {
    const double limit = static_cast<double>(extent);
    const double begin = std::min(static_cast<double>(i) * ratio, limit);
    const double end = std::min(static_cast<double>(i + 1) * ratio, limit);
    return {begin, end, static_cast<std::size_t>(std::floor(begin)),
            std::min(extent, static_cast<std::size_t>(std::ceil(end)))};
  }

  Texture source_;
  PlaneSize size_;
  float* plane_;
  int channel_;
  ChannelTransform transform_;
  Grid grid_;
  bool same_size_;
  double x_ratio_;
  double y_ratio_;
  std::vector<std::uint32_t> column_first_;  // per plane column: its first source column
  std::vector<std::uint32_t> column_start_;  // per plane column: its first share; one more at the end
  std::vector<float> column_weights_;
};

}  // namespace

constinit const FunctionEntry image_to_one_channel = function_entry<ImageToOneChannel>(abi::image_to_one_channel::name);

}  // namespace morvalen::shaders
