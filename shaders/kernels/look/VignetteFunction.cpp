// "kernel_vignette": an exposure falloff around a centre, applied to light. For the destination
// texel centre p (pixels) and the centre c (normalised, times the frame size):
//   d = p − c,  r = |(d.x / √a, d.y · √a)| / (½ · frame diagonal),  a = (width / height)^shape,
//   m = smoothstep(max(inner, 0), outer, r),
//   light' = light · (1 + opacity · (2^(exposure · m) − 1)),
// so the vignette is round for shape 0 and follows the frame for shape 1, the picture inside the
// inner radius keeps its light exactly, and opacity mixes the darkened light with the original.
// On the encoded values this is the gain factor^(1/2.2). Exposure 0 or opacity 0 copies the
// source.
#include <algorithm>
#include <cmath>

#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::vignette;

// The narrowest falloff, in half diagonals: a feather of 0 gives a hard but finite edge.
constexpr float min_falloff = 1e-3f;

class Vignette : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  Vignette(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const auto centre = args.value<contract::Centre>(contract::centre);
    const float inner = args.value<float>(contract::inner_radius);
    const float outer = args.value<float>(contract::outer_radius);
    exposure_ = setting(args.value<float>(contract::exposure), -3.0f, 2.0f, 0.0f);
    opacity_ = setting(args.value<float>(contract::opacity), 0.0f, 1.0f, 0.0f);
    neutral_ = exposure_ == 0.0f || opacity_ == 0.0f || !std::isfinite(inner) || !std::isfinite(outer);
    low_ = std::clamp(inner, 0.0f, 1.0f);
    const float high = std::max(std::clamp(outer, 0.0f, 2.0f), low_ + min_falloff);
    inverse_falloff_ = 1.0f / (high - low_);

    const auto width = static_cast<float>(destination_.width());
    const auto height = static_cast<float>(destination_.height());
    centre_x_ = setting(centre.x, 0.0f, 1.0f, 0.5f) * width;
    centre_y_ = setting(centre.y, 0.0f, 1.0f, 0.5f) * height;
    const float aspect = std::pow(width / height, setting(args.value<float>(contract::shape), -1.0f, 1.0f, 0.0f));
    const float half_diagonal = 0.5f * std::hypot(width, height);
    scale_x_ = 1.0f / (std::sqrt(aspect) * half_diagonal);
    scale_y_ = std::sqrt(aspect) / half_diagonal;
  }

  void operator()(RowRange rows) const {
    if (neutral_) {
      copy_rows(rows);
      return;
    }
    transform_rows(rows, [this](float4* texels, Work work, std::size_t count, std::size_t y, std::size_t) {
      float* gain = work.lane;
      const float dy = (static_cast<float>(y) + 0.5f - centre_y_) * scale_y_;
      for (std::size_t i = 0; i < count; ++i) {
        const float dx = (static_cast<float>(i) + 0.5f - centre_x_) * scale_x_;
        const float t = std::clamp((std::sqrt(dx * dx + dy * dy) - low_) * inverse_falloff_, 0.0f, 1.0f);
        gain[i] = exposure_ * (t * t * (3.0f - 2.0f * t));
      }
      fast::exp2(gain, count);
      for (std::size_t i = 0; i < count; ++i) gain[i] = 1.0f + opacity_ * (gain[i] - 1.0f);
      fast::signed_pow(gain, count, working_space::inverse_gamma);
      for (std::size_t i = 0; i < count; ++i) {
        texels[i].x *= gain[i];
        texels[i].y *= gain[i];
        texels[i].z *= gain[i];
      }
    });
  }

private:
  float exposure_;
  float opacity_;
  bool neutral_;
  float low_;
  float inverse_falloff_;
  float centre_x_;
  float centre_y_;
  float scale_x_;
  float scale_y_;
};

}  // namespace

constinit const FunctionEntry kernel_vignette = function_entry<Vignette>(contract::name);

}  // namespace morvalen::shaders
