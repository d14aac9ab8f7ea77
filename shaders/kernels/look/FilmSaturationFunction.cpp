// "kernel_film_saturation": colour scaled about the luminance, in linear light,
//   light' = Y + k · (light − Y),  Y = w · light (Rec.709 weights),
//   k = saturation · (1 + vibrance · (1 − chroma)),  chroma = (max − min) / max of the texel's
//   light, in [0, 1],
// so the luminance is kept, saturation 0 leaves grey and vibrance reaches weak colours more than
// strong ones. Saturation 1 with vibrance 0 copies the source.
#include <algorithm>

#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/LightPlanes.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_saturation;

class FilmSaturation : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmSaturation(const Arguments& args, const Grid& grid)
      : PixelFunction(args, grid),
        vibrance_(setting(args.value<float>(contract::vibrance), -1.0f, 1.0f, 0.0f)),
        saturation_(setting(args.value<float>(contract::saturation), 0.0f, 1.0f, 1.0f)) {}

  void operator()(RowRange rows) const {
    if (saturation_ == 1.0f && vibrance_ == 0.0f) {
      copy_rows(rows);
      return;
    }
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    transform_light_planes(rows, [&](planes::Planes& p) {
      const __m256 y = planes::dot3(p, working_space::luminance_weights);
      const __m256 high = _mm256_max_ps(_mm256_max_ps(p.r, p.g), p.b);
      const __m256 low = _mm256_min_ps(_mm256_min_ps(p.r, p.g), p.b);
      const __m256 spread = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(high, low), high), zero), one);
      const __m256 chroma = _mm256_and_ps(spread, _mm256_cmp_ps(high, zero, _CMP_GT_OQ));
      const __m256 k =
          _mm256_mul_ps(_mm256_set1_ps(saturation_),
                        _mm256_add_ps(one, _mm256_mul_ps(_mm256_set1_ps(vibrance_), _mm256_sub_ps(one, chroma))));
      const auto saturated = [&](__m256 c) { return _mm256_add_ps(y, _mm256_mul_ps(_mm256_sub_ps(c, y), k)); };
      p.r = saturated(p.r), p.g = saturated(p.g), p.b = saturated(p.b);
    });
  }

private:
  float vibrance_;
  float saturation_;
};

}  // namespace

constinit const FunctionEntry kernel_film_saturation = function_entry<FilmSaturation>(contract::name);

}  // namespace morvalen::shaders
