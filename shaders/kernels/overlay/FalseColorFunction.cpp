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
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/TexelMap.h"
#include "shaders/runtime/TexelSplit.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::false_color;

class FalseColor {
public:
  static constexpr const auto& arguments = contract::arguments;

  FalseColor(const Arguments& args, const Grid& grid)
      : colours_(
            colours_of(args.buffer<const float>(contract::palette), args.value<std::int32_t>(contract::stop_count))),
        palette_(planes_of(colours_)),
        in_registers_(colours_.size() <= 16),
        stops_(static_cast<float>(colours_.size())),
        rows_(args.texture(contract::source), args.output(contract::destination), grid) {}

  void operator()(RowRange rows) const {
    rows_(rows, [this](float4* texels, std::size_t count) {
      std::size_t i = 0;
      for (; i + 8 <= count; i += 8) repaint_eight(texels + i);
      for (; i < count; ++i) {
        float4& t = texels[i];
        const float luma = ((t.x - t.y) * red_weight + (t.z - t.y) * blue_weight) + t.y;
        const float band = std::min(std::max(0.0f, luma * stops_), stops_ - 1.0f);  // NaN as 0
        const float4 colour = colours_[static_cast<std::size_t>(band)];
        t = {colour.x, colour.y, colour.z, t.w};
      }
    });
  }

private:
  // Eight texels repainted in place: their levels side by side in one register (texels 0, 2, 4, 6
  // in lanes 0 to 3, texels 1, 3, 5, 7 in lanes 4 to 7), their colours picked by lane from the
  // palette's channels in registers when it has at most sixteen stops, and the texels put back
  // together with their own alpha.
  void repaint_eight(float4* texels) const {
    auto* values = &texels[0].x;
    const Channels texel = split_eight(values);
    const __m256 r = texel.r, g = texel.g, b = texel.b;
    const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r, g), _mm256_set1_ps(red_weight)),
                                                    _mm256_mul_ps(_mm256_sub_ps(b, g), _mm256_set1_ps(blue_weight))),
                                      g);
    // maxps answers its second operand for NaN: NaN becomes stop 0.
    const __m256 band = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(luma, _mm256_set1_ps(stops_)), _mm256_setzero_ps()),
                                      _mm256_set1_ps(stops_ - 1.0f));
    const __m256i stop = _mm256_cvttps_epi32(band);
    if (!in_registers_) {
      alignas(32) std::int32_t at[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), stop);
      const float4* colours = colours_.data();
      for (int m = 0; m < 4; ++m) {
        float* pair = values + 8 * m;
        const __m256 both = _mm256_setr_m128(_mm_load_ps(&colours[at[m]].x), _mm_load_ps(&colours[at[m + 4]].x));
        _mm256_storeu_ps(pair, _mm256_blend_ps(both, _mm256_loadu_ps(pair), 0b10001000));
      }
      return;
    }
    // Stops 8 to 15 where bit 3 of the stop, moved into the sign, is set.
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(stop, 28));
    const auto channel = [&](int c) {
      return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(&palette_[c][0]), stop),
                              _mm256_permutevar8x32_ps(_mm256_load_ps(&palette_[c][8]), stop), upper);
    };
    join_eight({channel(0), channel(1), channel(2), texel.a}, values);
  }

  // The palette's red, green and blue by stop, for palettes of at most sixteen stops.
  static std::array<std::array<float, 16>, 3> planes_of(const std::vector<float4>& colours) {
    std::array<std::array<float, 16>, 3> planes{};
    for (std::size_t k = 0; k < colours.size() && k < 16; ++k) {
      planes[0][k] = colours[k].x, planes[1][k] = colours[k].y, planes[2][k] = colours[k].z;
    }
    return planes;
  }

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
  alignas(32) std::array<std::array<float, 16>, 3> palette_;
  bool in_registers_;
  float stops_;
  TexelMap rows_;
};

}  // namespace

constinit const FunctionEntry kernel_falseColor = function_entry<FalseColor>(contract::name);

}  // namespace morvalen::shaders
