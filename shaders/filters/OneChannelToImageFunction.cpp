// "one_channel_to_image": writes a plane of the bound width and height through the channel
// transform T into one channel of the destination,
//   destination(x, y) = image(x, y) with its channel replaced by T(plane(u(x), v(y))),
// the texels of the image going to the destination (the same texture when a split is merged
// back, and then only the channel is written), so the other channels keep their values. A plane
// of the destination's size gives each texel its value; another size is stretched over the
// whole destination by linear interpolation between plane texel centres, clamped at the border.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shaders/abi/filters/OneChannelToImage.h"
#include "shaders/filters/ChannelAccess.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/PlaneArguments.h"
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
        same_size_(destination_.width() == size_.width && destination_.height() == size_.height) {
    if (!image_.same_size(destination_)) throw std::runtime_error("the read and written images differ in size");
    if (!same_size_ && size_.width > 0 && size_.height > 0) {
      for (std::size_t x = 0; x < columns_; ++x) {
        const Axis u = axis(x, destination_.width(), size_.width);
        stretch_.push_back({static_cast<std::uint32_t>(u.low), 1.0f - u.t, u.t});
        low_weights_.push_back(1.0f - u.t);
        high_weights_.push_back(u.t);
      }
      make_runs();
    }
  }

  void operator()(RowRange rows) const {
    if (size_.width == 0 || size_.height == 0 || columns_ == 0) return;
    // Room after the border texel for the last run's load of eight.
    std::vector<float> line(same_size_ ? 0 : size_.width + 8);
    std::vector<float> values(columns_);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      plane_row(values.data(), y, line.data());
      transform_.apply(values.data(), values.size());
      write_channel(image_, destination_, channel_, 0, y, z, values.data(), columns_);
    }
  }

private:
  // The two plane texels around the centre of destination texel i, and the weight of the second.
  struct Axis {
    std::size_t low;
    std::size_t high;
    float t;
  };

  static Axis axis(std::size_t i, std::size_t extent, std::size_t plane) {
    const double p = (static_cast<double>(i) + 0.5) * static_cast<double>(plane) / static_cast<double>(extent) - 0.5;
    const double clamped = std::clamp(p, 0.0, static_cast<double>(plane - 1));
    const auto low = static_cast<std::size_t>(clamped);
    const std::size_t high = std::min(low + 1, plane - 1);
    return {low, high, static_cast<float>(clamped - static_cast<double>(low))};
  }

  // The plane's values for destination row y: the plane row itself, or the two plane rows
  // around it blended into `line` and stretched across.
  void plane_row(float* target, std::size_t y, float* line) const {
    if (same_size_) {
      std::copy_n(plane_ + y * size_.width, columns_, target);
      return;
    }
    const Axis v = axis(y, destination_.height(), size_.height);
    const float* low = plane_ + v.low * size_.width;
    const float* high = plane_ + v.high * size_.width;
    for (std::size_t i = 0; i < size_.width; ++i) line[i] = low[i] * (1.0f - v.t) + high[i] * v.t;
    line[size_.width] = line[size_.width - 1];  // the border texel repeats
    const __m256i next = _mm256_set1_epi32(1);
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const StretchRun& run = runs_[r];
      const __m256 window = _mm256_loadu_ps(line + run.base);
      const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.offset.data()));
      const __m256 at_low = _mm256_mul_ps(_mm256_permutevar8x32_ps(window, offset), _mm256_loadu_ps(&low_weights_[8 * r]));
      const __m256 at_high = _mm256_mul_ps(_mm256_permutevar8x32_ps(window, _mm256_add_epi32(offset, next)),
                                           _mm256_loadu_ps(&high_weights_[8 * r]));
      _mm256_storeu_ps(target + 8 * r, _mm256_add_ps(at_low, at_high));
    }
    for (std::size_t x = 8 * runs_.size(); x < columns_; ++x) {
      const Stretch& u = stretch_[x];
      target[x] = line[u.low] * u.low_weight + line[u.low + 1] * u.high_weight;
    }
  }

  Texture image_;
  Texture destination_;
  PlaneSize size_;
  float* plane_;
  int channel_;
  ChannelTransform transform_;
  Grid grid_;
  std::size_t columns_;
  bool same_size_;
  // Per destination column, when the plane is stretched: the plane column left of its centre
  // and the weights of that column and the next.
  struct Stretch {
    std::uint32_t low;
    float low_weight;
    float high_weight;
  };
  std::vector<Stretch> stretch_;
  // The same weights as two rows, for eight columns at a time.
  std::vector<float> low_weights_;
  std::vector<float> high_weights_;
  // Columns 8r to 8r + 7 of run r read plane texels base + offset and the ones after them, all
  // within eight of base: one load of eight and two permutes give them.
  struct StretchRun {
    std::uint32_t base;
    std::array<std::int32_t, 8> offset;
  };
  std::vector<StretchRun> runs_;

  // Runs from the first column on, as long as their texels fit eight (as when the plane is
  // stretched wider); the columns after the last run take their texels one by one.
  void make_runs() {
    for (std::size_t x = 0; x + 8 <= columns_; x += 8) {
      StretchRun run{stretch_[x].low, {}};
      for (std::size_t i = 0; i < 8; ++i) {
        const std::uint32_t low = stretch_[x + i].low;
        if (low < run.base || low + 1 - run.base > 7) return;
        run.offset[i] = static_cast<std::int32_t>(low - run.base);
      }
      runs_.push_back(run);
    }
  }
};

}  // namespace

constinit const FunctionEntry one_channel_to_image = function_entry<OneChannelToImage>(abi::one_channel_to_image::name);

}  // namespace morvalen::shaders
