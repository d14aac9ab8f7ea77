// "kernel_vignette": an exposure falloff around a centre, applied to light. For the destination
// texel centre p (pixels) and the centre c (normalised, times the frame size):
//   d = p − c,  r = |(d.x / √a, d.y · √a)| / (½ · frame diagonal),  a = (width / height)^shape,
//   m = smoothstep(max(inner, 0), outer, r),
//   light' = light · (1 + opacity · (2^(exposure · m) − 1)),
// so the vignette is round for shape 0 and follows the frame for shape 1, the picture inside the
// inner radius keeps its light exactly, and opacity mixes the darkened light with the original.
// On the encoded values this is the gain factor^(1/2.2). Exposure 0 or opacity 0 copies the
// source.
#include <immintrin.h>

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
    inside_gain_ = encoded_gain(0.0f);
    outside_gain_ = encoded_gain(1.0f);
  }

  void operator()(RowRange rows) const {
    if (neutral_) {
      copy_rows(rows);
      return;
    }
    scale_rows(rows, [this](float* gain, std::size_t x0, std::size_t count, std::size_t y) {
      row_gains(gain, x0, count, (static_cast<float>(y) + 0.5f - centre_y_) * scale_y_);
    });
  }

private:
  // The encoded gain of `count` texels from column x0 of a row whose vertical distance is dy,
  // eight at a time. Runs of eight wholly inside the inner radius or wholly beyond the falloff
  // take the gain computed once for t = 0 or t = 1.
  void row_gains(float* gain, std::size_t x0, std::size_t count, float dy) const {
    const __m256 dy2 = _mm256_set1_ps(dy * dy);
    const __m256 offsets = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 inside = _mm256_set1_ps(inside_gain_);
    const __m256 outside = _mm256_set1_ps(outside_gain_);
    for (std::size_t i = 0; i < count; i += 8) {
      const __m256 x = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x0 + i)), offsets);
      const __m256 dx = _mm256_mul_ps(_mm256_sub_ps(x, _mm256_set1_ps(centre_x_)), _mm256_set1_ps(scale_x_));
      const __m256 r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2));
      __m256 t = _mm256_mul_ps(_mm256_sub_ps(r, _mm256_set1_ps(low_)), _mm256_set1_ps(inverse_falloff_));
      t = _mm256_min_ps(_mm256_max_ps(t, zero), one);
      __m256 g;
      if (_mm256_movemask_ps(_mm256_cmp_ps(t, zero, _CMP_EQ_OQ)) == 0xff) {
        g = inside;
      } else if (_mm256_movemask_ps(_mm256_cmp_ps(t, one, _CMP_EQ_OQ)) == 0xff) {
        g = outside;
      } else {
        g = encoded_gain(t);
      }
      _mm256_storeu_ps(gain + i, g);
    }
  }

  // The encoded gain at t (the falloff's position, in [0, 1]). At full opacity it is
  // 2^(exposure · m / 2.2), one exponential.
  __m256 encoded_gain(__m256 t) const {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 m = _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_add_ps(t, t)));
    if (opacity_ == 1.0f) return fast::exp2(_mm256_mul_ps(_mm256_set1_ps(exposure_ * working_space::inverse_gamma), m));
    const __m256 g = fast::exp2(_mm256_mul_ps(_mm256_set1_ps(exposure_), m));
    const __m256 f = _mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(opacity_), _mm256_sub_ps(g, one)));
    return working_space::encode_fast(f);
  }

  float encoded_gain(float t) const { return _mm256_cvtss_f32(encoded_gain(_mm256_set1_ps(t))); }

  float exposure_;
  float opacity_;
  bool neutral_;
  float low_;
  float inverse_falloff_;
  float centre_x_;
  float centre_y_;
  float scale_x_;
  float scale_y_;
  float inside_gain_;
  float outside_gain_;
};

}  // namespace

constinit const FunctionEntry kernel_vignette = function_entry<Vignette>(contract::name);

}  // namespace morvalen::shaders
