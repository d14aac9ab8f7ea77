// "kernel_film_expand": black and white points of the encoded values, moved by the impact,
//   b = impact · black,  w = 1 + impact · (white − 1),  e(v) = (v − b) / max(w − b, 0.01),
//   mode normal:  v'_c = e(v_c)                   (each channel stretched; colour grows with contrast)
//   mode luma:    v'_c = v_c + e(Y) − Y            (Y the Rec.709 luma; colour differences kept),
// a levels operation on the stored signal, not a mix of light. Values beyond the points continue
// on the same line: nothing is clipped. Black 0 and white 1 (or impact 0) copy the source.
#include <algorithm>

#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/kernels/common/PixelFunction.h"
#include "shaders/kernels/common/TexelPairs.h"
#include "shaders/kernels/common/WorkingSpace.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_expand;

// The narrowest span between the points: a gain of at most 100.
constexpr float min_span = 0.01f;

class FilmExpand : private PixelFunction {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmExpand(const Arguments& args, const Grid& grid) : PixelFunction(args, grid) {
    const float impact = setting(args.value<float>(contract::impact), 0.0f, 1.0f, 0.0f);
    black_ = impact * setting(args.value<float>(contract::black), -0.2f, 0.3f, 0.0f);
    const float white = 1.0f + impact * (setting(args.value<float>(contract::white), 0.3f, 1.2f, 1.0f) - 1.0f);
    gain_ = 1.0f / std::max(white - black_, min_span);
    luma_ = args.value<std::int32_t>(contract::mode) == static_cast<std::int32_t>(contract::Mode::luma);
  }

  void operator()(RowRange rows) const {
    if (black_ == 0.0f && gain_ == 1.0f) {
      copy_rows(rows);
      return;
    }
    const __m256 black = _mm256_set1_ps(black_);
    const __m256 gain = _mm256_set1_ps(gain_);
    const auto expand = [&](__m256 v) { return _mm256_mul_ps(_mm256_sub_ps(v, black), gain); };
    if (luma_) {
      transform_pairs(rows, [&](__m256 c) {
        const __m256 y = pairs::dot3(c, working_space::luminance_weights);
        return pairs::keep_alpha(_mm256_add_ps(c, _mm256_sub_ps(expand(y), y)), c);
      });
    } else {
      transform_pairs(rows, [&](__m256 c) { return pairs::keep_alpha(expand(c), c); });
    }
  }

private:
  float black_;
  float gain_;
  bool luma_;
};

}  // namespace

constinit const FunctionEntry kernel_film_expand = function_entry<FilmExpand>(contract::name);

}  // namespace morvalen::shaders
