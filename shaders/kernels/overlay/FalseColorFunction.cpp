// "kernel_falseColor": each texel of the source (texture 0) written into the destination
// (texture 1) in the colour of one stop of the palette (buffer 2: red, green, blue per stop),
// chosen by its level. The level is the luma of the stream's encoded values,
//   Y' = 0.2126 R' + 0.7152 G' + 0.0722 B' = 0.2126 (R' − G') + 0.0722 (B' − G') + G'
// (Rec. 709 weights; the second form gives a grey its own value exactly),
// read as IRE with full scale at the top of the legal excursion, L = 109 · Y', so that 0 is black
// and 109 full white. The n stops (bytes 3, at most as many as the palette holds) cut 0–109 into
// equal bands, the darkest first: stop k shows levels [109 k / n, 109 (k + 1) / n), that is
//   k = clamp(⌊n · Y'⌋, 0, n − 1),   with NaN as 0.
// Alpha is kept. A source of another size is sampled at the destination's size.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/TexelMap.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::false_color;

class FalseColor {
public:
  static constexpr const auto& arguments = contract::arguments;

  FalseColor(const Arguments& args, const Grid& grid)
      : colours_(
            colours_of(args.buffer<const float>(contract::palette), args.value<std::int32_t>(contract::stop_count))),
        rows_(args.texture(contract::source), args.output(contract::destination), grid) {}

  void operator()(RowRange rows) const {
    const float n = static_cast<float>(colours_.size());
    const __m256 stops = _mm256_set1_ps(n);
    const __m256 last = _mm256_set1_ps(n - 1.0f);
    const __m256 weights = _mm256_setr_ps(red_weight, 0, blue_weight, 0, red_weight, 0, blue_weight, 0);
    const float4* colours = colours_.data();
    rows_(rows, [&](float4* texels, std::size_t count) {
      std::size_t i = 0;
      for (; i + 2 <= count; i += 2) {
        float* pair = &texels[i].x;
        const __m256 v = _mm256_loadu_ps(pair);
        // Per texel: g in every lane, then (r − g)·wr + (b − g)·wb + g in its first lane.
        const __m256 g = _mm256_permute_ps(v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m256 p = _mm256_mul_ps(_mm256_sub_ps(v, g), weights);
        const __m256 luma = _mm256_add_ps(_mm256_add_ps(p, _mm256_permute_ps(p, _MM_SHUFFLE(2, 2, 2, 2))), g);
        // maxps answers its second operand for NaN: NaN becomes stop 0.
        const __m256 band = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(luma, stops), _mm256_setzero_ps()), last);
        const __m256i k = _mm256_cvttps_epi32(band);
        const __m256 both = _mm256_setr_m128(_mm_load_ps(&colours[_mm256_extract_epi32(k, 0)].x),
                                             _mm_load_ps(&colours[_mm256_extract_epi32(k, 4)].x));
        _mm256_storeu_ps(pair, _mm256_blend_ps(both, v, 0b10001000));
      }
      if (i < count) {
        float4& t = texels[i];
        const float luma = ((t.x - t.y) * red_weight + (t.z - t.y) * blue_weight) + t.y;
        const float band = std::min(std::max(0.0f, luma * n), n - 1.0f);  // NaN as 0
        const float4 colour = colours[static_cast<std::size_t>(band)];
        t = {colour.x, colour.y, colour.z, t.w};
      }
    });
  }

private:
  static constexpr float red_weight = 0.2126f;
  static constexpr float blue_weight = 0.0722f;

  // The first `requested` stops of the palette (as many as it holds at most), one texel each.
  static std::vector<float4> colours_of(std::span<const float> palette, std::int32_t requested) {
    const std::size_t available = palette.size() / 3;
    if (requested < 1 || available < 1) {
      throw std::runtime_error(std::string(contract::name) + ": " + std::to_string(requested) +
                               " stops of a palette of " + std::to_string(available) + ": at least one is needed");
    }
    std::vector<float4> colours(std::min(static_cast<std::size_t>(requested), available));
    for (std::size_t k = 0; k < colours.size(); ++k)
      colours[k] = {palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], 0};
    return colours;
  }

  std::vector<float4> colours_;
  TexelMap rows_;
};

}  // namespace

constinit const FunctionEntry kernel_falseColor = function_entry<FalseColor>(contract::name);

}  // namespace morvalen::shaders
