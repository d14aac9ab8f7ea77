// "kernel_film_print": the print applied to the frame with strength s (index 3, held in [0, 1],
// non-finite as 0): for the source colour c (index 0), the destination (index 1) receives
//   (mix(c, P(c), s), alpha of c),
// P the tetrahedral look-up of c in the print LUT (index 2), which covers [0, 1] per component.
// Past the lattice P follows the print model M (PrintModel.h, with the settings the LUT was baked
// from, indexes 4 to 9) from the lattice's face: for a colour with a component above 1,
//   P(c) = LUT(c') + M(c⁺) − M(c'),
// c' the colour held to [0, 1] (NaN as 0) as the look-up holds it, c⁺ the same with the components
// above 1 kept (up to the largest half float), so highlights keep their gradation and P meets
// the LUT at its face; the result is held to [0, 65504] as the LUT's values are. At s = 0 the
// source is copied.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "shaders/abi/color/FilmPrint.h"
#include "shaders/color/PrintModel.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_print;

class FilmPrint : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmPrint(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        lut_(args.texture(arg::lut)),
        strength_(args.value<float>(arg::strength)),
        model_(print::settings_of(args, arg::settings)) {
    strength_ = std::isfinite(strength_) ? std::clamp(strength_, 0.0f, 1.0f) : 0.0f;
  }

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      if (strength_ == 0.0f) return;
      Beyond beyond;
      beyond.find(texels, count);
      if (strength_ == 1.0f) {
        lookup_lut3d_row(lut_, texels, count);
        beyond.extend(model_, texels);
        return;
      }
      alignas(32) float4 printed[row_chunk];
      lookup_lut3d_row(lut_, texels, printed, count);
      beyond.extend(model_, printed);
      blend(texels, printed, count);
    });
  }

private:
  // texels = mix(texels, printed, s) in colour, alpha kept; two texels at a time.
  void blend(float4* texels, const float4* printed, std::size_t count) const {
    const __m256 keep = _mm256_set1_ps(1.0f - strength_);
    const __m256 take = _mm256_set1_ps(strength_);
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      const __m256 source = _mm256_loadu_ps(&texels[i].x);
      const __m256 mixed =
          _mm256_add_ps(_mm256_mul_ps(source, keep), _mm256_mul_ps(_mm256_loadu_ps(&printed[i].x), take));
      _mm256_storeu_ps(&texels[i].x, _mm256_blend_ps(mixed, source, 0b10001000));
    }
    if (i < count) texels[i] = make_float4(mix(rgb(texels[i]), rgb(printed[i]), strength_), texels[i].w);
  }

  // The texels of a chunk with a component above the lattice, their colours c⁺ and c'.
  struct Beyond {
    std::size_t count = 0;
    std::uint16_t at[row_chunk];
    alignas(32) float4 kept[row_chunk];
    alignas(32) float4 face[row_chunk];

    // Two texels at a time: a pair with no colour component above 1 is passed over at once.
    void find(const float4* texels, std::size_t n) {
      const __m256 one = _mm256_set1_ps(1.0f);
      std::size_t i = 0;
      for (; i + 2 <= n; i += 2) {
        const int above = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(&texels[i].x), one, _CMP_GT_OQ));
        if ((above & 0x77) == 0) continue;
        if (above & 0x07) add(texels, i);
        if (above & 0x70) add(texels, i + 1);
      }
      if (i < n) {
        const float4 c = texels[i];
        if (c.x > 1.0f || c.y > 1.0f || c.z > 1.0f) add(texels, i);
      }
    }

    void add(const float4* texels, std::size_t i) {
      const float4 c = texels[i];
      const float4 held = map(c, [](float v) { return detail::clamp_to(v, 1.0f); });
      at[count] = static_cast<std::uint16_t>(i);
      face[count] = held;
      kept[count] = map(c, held, [](float v, float h) { return v > 1.0f ? std::min(v, print::largest) : h; });
      ++count;
    }

    // Adds M(c⁺) − M(c') to the look-ups of those texels.
    void extend(const print::Model& model, float4* printed) {
      if (count == 0) return;
      model(kept, count);
      model(face, count);
      for (std::size_t k = 0; k < count; ++k) {
        float4& p = printed[at[k]];
        const float3 extended = rgb(p) + (rgb(kept[k]) - rgb(face[k]));
        p = make_float4(
            min(max(extended, float3{0.0f, 0.0f, 0.0f}), float3{print::largest, print::largest, print::largest}), p.w);
      }
    }
  };

  Texture lut_;
  float strength_;
  print::Model model_;
};

}  // namespace

constinit const FunctionEntry kernel_film_print = function_entry<FilmPrint>(arg::name);

}  // namespace morvalen::shaders
