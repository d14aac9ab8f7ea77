// "channel_planes_to_image": every bound plane, through its channel's transform T_c, into that
// channel of the destination,
//   destination(x, y).c = T_c(plane_c(u(x), v(y)))   for the channels with a plane,
//   destination(x, y).c = image(x, y).c              for the others,
// each plane stretched over the destination as "one_channel_to_image" stretches it (linear
// between plane texel centres, clamped at the border; a plane of the destination's size gives
// its texels). The image and destination are half-float or float texels of one format: the
// image's channels keep their bits and the merged ones are rounded as that function rounds them,
// so one dispatch gives what one dispatch per plane gives.
#include <immintrin.h>

#include <algorithm>
#include <stdexcept>

#include "shaders/abi/filters/ChannelPlanes.h"
#include "shaders/filters/ChannelPlanes.h"
#include "shaders/filters/KeptChannels.h"
#include "shaders/filters/PlaneStretch.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::channel_planes::merge;

class ChannelPlanesToImage {
public:
  static constexpr const auto& arguments = contract::arguments;

  ChannelPlanesToImage(const Arguments& args, const Grid& grid)
      : image_(args.texture(contract::image)),
        destination_(args.output(contract::destination)),
        planes_(channel_planes(args, contract::layout, contract::plane)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())),
        stretch_(destination_.width(), destination_.height(), planes_.size.width, planes_.size.height, columns_),
        kept_({!planes_.plane[0], !planes_.plane[1], !planes_.plane[2], !planes_.plane[3]}) {
    if (!image_.same_size(destination_)) throw std::runtime_error("the read and written images differ in size");
    if (image_.format() != destination_.format()) throw std::runtime_error("the image and destination formats differ");
    if (destination_.format() != PixelFormat::rgba16_float && destination_.format() != PixelFormat::rgba32_float) {
      throw std::runtime_error("the planes are merged into half-float or float texels only");
    }
  }

  void operator()(RowRange rows) const {
    if (planes_.size.width == 0 || planes_.size.height == 0 || columns_ == 0) return;
    // The merged texels, each channel's row of values (zeros for a channel without a plane) and
    // the stretch's line.
    float4* texels = scratch_texels(2 * columns_ + (stretch_.line_size() + 3) / 4);
    float* values = &texels[columns_].x;
    float* line = values + 4 * columns_;
    const float* lanes[4];
    for (std::size_t c = 0; c < 4; ++c) {
      lanes[c] = values + c * columns_;
      if (!planes_.plane[c]) std::fill_n(values + c * columns_, columns_, 0.0f);
    }
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      for (std::size_t c = 0; c < 4; ++c) {
        if (planes_.plane[c]) stretch_.row(planes_.plane[c], values + c * columns_, y, line);
      }
      interleave(lanes, texels, columns_);
      planes_.transform.apply(&texels->x, columns_);
      kept_.write(destination_.format(), destination_.texel(0, y, z), image_.texel(0, y, z), texels, columns_);
    }
  }

private:
  // Texel x of `texels` gets lanes[c][x] as channel c: eight texels at a time as a transpose of
  // four rows of eight.
  static void interleave(const float* const* lanes, float4* texels, std::size_t count) {
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      const __m256 a = _mm256_loadu_ps(lanes[0] + x);
      const __m256 b = _mm256_loadu_ps(lanes[1] + x);
      const __m256 c = _mm256_loadu_ps(lanes[2] + x);
      const __m256 d = _mm256_loadu_ps(lanes[3] + x);
      // [a0 b0 a1 b1 | a4 b4 a5 b5], [a2 b2 a3 b3 | a6 b6 a7 b7] and the same of c and d.
      const __m256 ab_low = _mm256_unpacklo_ps(a, b);
      const __m256 ab_high = _mm256_unpackhi_ps(a, b);
      const __m256 cd_low = _mm256_unpacklo_ps(c, d);
      const __m256 cd_high = _mm256_unpackhi_ps(c, d);
      // Texels [0 | 4], [1 | 5], [2 | 6] and [3 | 7].
      const __m256 t04 = _mm256_shuffle_ps(ab_low, cd_low, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 t15 = _mm256_shuffle_ps(ab_low, cd_low, _MM_SHUFFLE(3, 2, 3, 2));
      const __m256 t26 = _mm256_shuffle_ps(ab_high, cd_high, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 t37 = _mm256_shuffle_ps(ab_high, cd_high, _MM_SHUFFLE(3, 2, 3, 2));
      float* out = &texels[x].x;
      _mm256_storeu_ps(out, _mm256_permute2f128_ps(t04, t15, 0x20));
      _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(t26, t37, 0x20));
      _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(t04, t15, 0x31));
      _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(t26, t37, 0x31));
    }
    for (; x < count; ++x) texels[x] = float4{lanes[0][x], lanes[1][x], lanes[2][x], lanes[3][x]};
  }

  Texture image_;
  Texture destination_;
  ChannelPlanes planes_;
  Grid grid_;
  std::size_t columns_;
  PlaneStretch stretch_;
  KeptChannels kept_;  // the channels without a plane
};

}  // namespace

constinit const FunctionEntry channel_planes_to_image =
    function_entry<ChannelPlanesToImage>(abi::channel_planes::merge_name);

}  // namespace morvalen::shaders
