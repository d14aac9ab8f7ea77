// "kernel_clipping_colors": the source (texture 0) written into the destination (texture 1) with
// every colour channel outside [low, high] (bytes 2 and 3) marked by moving it to the far end
// of its range:
//   c > high → 0,   c < low → 1,   otherwise c unchanged   (for c in R, G, B; high is tested first).
// Clipped highlights so turn dark and crushed shadows light, and a single clipped channel turns
// the texel toward its complementary hue. Texels with no channel outside pass unchanged, NaN
// included; alpha is kept. A source of another size is sampled at the destination's size.
#include <immintrin.h>

#include <cstddef>
#include <limits>

#include "shaders/abi/kernels/overlay/ClippingColors.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/TexelMap.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::clipping_colors;

class ClippingColors {
public:
  static constexpr const auto& arguments = contract::arguments;

  ClippingColors(const Arguments& args, const Grid& grid)
      : low_(args.value<float>(contract::low)),
        high_(args.value<float>(contract::high)),
        rows_(args.texture(contract::source), args.output(contract::destination), grid) {}

  void operator()(RowRange rows) const {
    // Alpha lanes get bounds that nothing lies beyond, NaN included.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const __m256 low = _mm256_setr_ps(low_, low_, low_, -inf, low_, low_, low_, -inf);
    const __m256 high = _mm256_setr_ps(high_, high_, high_, inf, high_, high_, high_, inf);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    rows_(rows, [&](float4* texels, std::size_t count) {
      std::size_t i = 0;
      for (; i + 2 <= count; i += 2) {
        float* pair = &texels[i].x;
        const __m256 v = _mm256_loadu_ps(pair);
        const __m256 raised = _mm256_blendv_ps(v, one, _mm256_cmp_ps(v, low, _CMP_LT_OQ));
        _mm256_storeu_ps(pair, _mm256_blendv_ps(raised, zero, _mm256_cmp_ps(v, high, _CMP_GT_OQ)));
      }
      if (i < count) {
        float4& t = texels[i];
        const auto mark = [this](float c) { return c > high_ ? 0.0f : (c < low_ ? 1.0f : c); };
        t = {mark(t.x), mark(t.y), mark(t.z), t.w};
      }
    });
  }

private:
  float low_;
  float high_;
  TexelMap rows_;
};

}  // namespace

constinit const FunctionEntry kernel_clipping_colors = function_entry<ClippingColors>(contract::name);

}  // namespace morvalen::shaders
