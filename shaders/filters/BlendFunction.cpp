// "kernel_blend": per component,
//   destination = mix(s, b, opacity · m),  b = o (mode 0, normal), s + o (1, add), s · o (2, multiply),
// where s, o and m are the source (0), the overlay (2) and the mask (7) at the destination's size,
// each resampled with the interpolation mode (6: 0 bilinear, 1 bicubic, 2 box average) when its
// size differs; m = 1 when the mask switch (3) is off. Nothing is clipped. Without an overlay
// the destination gets the source.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

enum class BlendMode : std::int32_t { normal = 0, add = 1, multiply = 2 };

BlendMode blend_mode(std::int32_t mode) {
  if (mode < 0 || mode > 2) {
    throw std::runtime_error("kernel_blend: blending mode " + std::to_string(mode) +
                             " is not 0 (normal), 1 (add) or 2 (multiply)");
  }
  return static_cast<BlendMode>(mode);
}

class Blend {
public:
  static constexpr ArgumentInfo arguments[] = {
      {"source", 0, ArgumentType::texture},       {"destination", 1, ArgumentType::texture},
      {"overlay", 2, ArgumentType::texture},      {"has_mask", 3, ArgumentType::buffer},
      {"opacity", 4, ArgumentType::buffer},       {"mode", 5, ArgumentType::buffer},
      {"interpolation", 6, ArgumentType::buffer}, {"mask", 7, ArgumentType::texture}};

  Blend(const Arguments& args, const Grid& grid)
      : destination_(args.output(1)),
        filter_(args.has_texture(2) ? resample_filter(args.value<std::int32_t>(6), "kernel_blend")
                                    : ResampleFilter::linear),
        source_(resampled(args.texture(0))),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {
    if (!args.has_texture(2)) return;
    overlay_.emplace(resampled(args.texture(2)));
    opacity_ = args.value<float>(4);
    mode_ = blend_mode(args.value<std::int32_t>(5));
    if (args.value<std::uint8_t>(3) != 0) mask_.emplace(resampled(args.texture(7)));
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    const std::size_t width = destination_.width();
    std::size_t scratch = source_.scratch_size();
    if (overlay_) scratch = std::max(scratch, overlay_->scratch_size());
    if (mask_) scratch = std::max(scratch, mask_->scratch_size());
    float4* s = scratch_texels(3 * width + scratch);
    float4* o = s + width;
    float4* m = o + width;
    float4* work = m + width;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      // Every input row is read before the destination row is written: an input may be the
      // destination itself.
      source_.row(y, z, s, work);
      if (overlay_) {
        overlay_->row(y, z, o, work);
        if (mask_) {
          mask_->row(y, z, m, work);
        } else {
          std::fill(m, m + columns_, make_float4(1.0f));
        }
        blend_row(s, o, m);
      }
      destination_.write_row(s, columns_, 0, y, z);
    }
  }

private:
  ResampledInput resampled(const Texture& input) const {
    return ResampledInput(input, filter_, destination_.width(), destination_.height(), destination_.depth());
  }

  // Blends into s.
  void blend_row(float4* s, const float4* o, const float4* m) const {
    for (std::size_t x = 0; x < columns_; ++x) {
      float4 b = o[x];
      if (mode_ == BlendMode::add) b = s[x] + o[x];
      if (mode_ == BlendMode::multiply) b = s[x] * o[x];
      const float4 t = m[x] * opacity_;
      s[x] = s[x] * (make_float4(1.0f) - t) + b * t;
    }
  }

  Texture destination_;
  ResampleFilter filter_;
  ResampledInput source_;
  std::optional<ResampledInput> overlay_;
  std::optional<ResampledInput> mask_;
  float opacity_ = 0.0f;
  BlendMode mode_ = BlendMode::normal;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_blend = function_entry<Blend>("kernel_blend");

}  // namespace morvalen::shaders
