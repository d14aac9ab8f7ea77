// "kernel_morvalen_film_profile": a film or print stock applied to the source (index 0). With
// L0, L1, L2 the tetrahedral look-ups in the stock's three LUTs (indexes 2 to 4: the stock at its
// nominal speed, pulled and pushed), for the colour c the destination (index 1) receives
//   f(c)  = w · L0(c) + (1 − w) · L±(c)    ISO: w the ISO weight (index 7), L± = L1 for an ISO
//                                          index (index 6) below 0, else L2; w = 1 at index 0
//   f     = f / f(1, 1, 1)                 paper compensation (index 10): the stock's white,
//                                          per channel (channels whose white is below 1e-6 stay)
//   f     = mix(f, n(f), a)               compression (index 8) of impact a ∈ [0, 1]
//                                          (index 9): the highlights above 0.8 rolled off
//                                          towards 1 by n (shaders/color/RollOff.h)
//   out   = (mix(c, f, o), alpha of c)     opacity o ∈ [0, 1] (index 5).
// Settings that are not finite count as their neutral values (ISO index 0, weight 1, impact 0,
// opacity 1). Without the nominal LUT bound the source is copied; a missing pulled or pushed
// LUT stands in for the nominal one. Where the nominal LUT and the one beside it come also node by
// node in one texture (indexes 11 and 12, pulled and pushed), both are read from there.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "shaders/abi/color/FilmProfile.h"
#include "shaders/color/RollOff.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/LanePacking.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_profile;

float finite_in(float value, float neutral, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

class FilmProfile : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmProfile(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        has_lut_(args.has_texture(arg::lut_nominal)),
        nominal_(lut(args, arg::lut_nominal, source_)),
        side_(lut(args, pulled(args) ? arg::lut_pulled : arg::lut_pushed, nominal_)),
        pair_(args.has_texture(pulled(args) ? arg::lut_pulled : arg::lut_pushed)
                  ? lut(args, pulled(args) ? arg::pair_pulled : arg::pair_pushed, nominal_)
                  : nominal_),
        weight_(finite_in(args.value<float>(arg::iso_weight), 1.0f, 0.0f, 1.0f)),
        opacity_(finite_in(args.value<float>(arg::opacity), 1.0f, 0.0f, 1.0f)),
        impact_(args.value<std::uint8_t>(arg::compression) != 0
                    ? finite_in(args.value<float>(arg::compression_impact), 0.0f, 0.0f, 1.0f)
                    : 0.0f),
        white_(float3{1.0f, 1.0f, 1.0f}) {
    if (has_lut_ && args.value<std::uint8_t>(arg::compensate_paper) != 0) {
      const float4 one{1.0f, 1.0f, 1.0f, 1.0f};
      float4 response;
      stock(&one, &response, 1);
      const float3 white = rgb(response);
      white_ = map(white, [](float w) { return w > 1e-6f ? w : 1.0f; });
      paper_ = white_.x != 1.0f || white_.y != 1.0f || white_.z != 1.0f;
    }
  }

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      if (!has_lut_) return;
      alignas(32) float4 film[row_chunk];  // the nominal response, then the finished one
      if (weight_ == 1.0f) {
        lookup_lut3d_row(nominal_, texels, film, count);
        return finish(texels, film, nullptr, count);
      }
      alignas(32) float4 side[row_chunk];
      lookup_lut3d_pair(pair_, nominal_, side_, texels, film, side, count);
      finish(texels, film, side, count);
    });
  }

private:
  static Texture lut(const Arguments& args, std::uint32_t index, const Texture& otherwise) {
    return args.has_texture(index) ? args.texture(index) : otherwise;
  }

  // Whether the ISO index takes the pulled stock rather than the pushed one.
  static bool pulled(const Arguments& args) {
    const float iso_index = args.value<float>(arg::iso_index);
    return std::isfinite(iso_index) && iso_index < 0.0f;
  }

  // The stock's response f(c) of each texel's colour into `film`.
  void stock(const float4* texels, float4* film, std::size_t count) const {
    if (weight_ == 1.0f) return lookup_lut3d_row(nominal_, texels, film, count);
    alignas(32) float4 side[row_chunk];
    lookup_lut3d_rows(nominal_, side_, texels, film, side, count);
    for (std::size_t i = 0; i < count; ++i) film[i] = mix(side[i], film[i], weight_);
  }

  // The ISO mix of the nominal response `film` with `side` (none at weight 1), paper white,
  // compression and opacity, into `texels` (their alpha kept): two texels at a time, then the last
  // one alone. The colour values above the knee are packed together and rolled off eight at a
  // time; every value then takes f + (n(f) − f) · impact, n(f) = f for the others.
  void finish(float4* texels, float4* film, const float4* side, std::size_t count) const {
    const std::size_t pairs = count / 2;
    if (impact_ > 0.0f) {
      alignas(32) float above[row_chunk * 3 + 8];
      std::uint8_t picked[row_chunk / 2];
      unsigned packed = 0;
      const __m256 knee = _mm256_set1_ps(roll_off_knee);
      for (std::size_t p = 0; p < pairs; ++p) {
        const __m256 f = response(film, side, 2 * p);
        _mm256_store_ps(&film[2 * p].x, f);
        // Colour lanes only; NaN is not above the knee.
        picked[p] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, knee, _CMP_GT_OQ)) & 0x77);
        packed += pack_lanes(f, picked[p], above + packed);
      }
      _mm256_storeu_ps(above + packed, _mm256_setzero_ps());  // the last eight filled up
      for (std::size_t j = 0; j < packed; j += 8) _mm256_store_ps(above + j, roll_off(_mm256_load_ps(above + j)));
      const __m256 impact = _mm256_set1_ps(impact_);
      unsigned at = 0;
      for (std::size_t p = 0; p < pairs; ++p) {
        const __m256 f = _mm256_load_ps(&film[2 * p].x);
        const __m256 rolled = unpack_lanes(above + at, picked[p], f);
        at += static_cast<unsigned>(std::popcount(static_cast<unsigned>(picked[p])));
        place(texels + 2 * p, _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(rolled, f), impact)));
      }
    } else {
      for (std::size_t p = 0; p < pairs; ++p) place(texels + 2 * p, response(film, side, 2 * p));
    }
    if (const std::size_t i = 2 * pairs; i < count) {
      const float3 c = rgb(texels[i]);
      float3 f = rgb(side != nullptr ? mix(side[i], film[i], weight_) : film[i]) / white_;
      if (impact_ > 0.0f) f = map(f, [this](float v) { return v + (roll_off(v) - v) * impact_; });
      texels[i] = make_float4(opacity_ == 1.0f ? f : mix(c, f, opacity_), texels[i].w);
    }
  }

  // The mixed response of texels i and i + 1 over paper white.
  __m256 response(const float4* film, const float4* side, std::size_t i) const {
    __m256 f = _mm256_load_ps(&film[i].x);
    if (side != nullptr) {
      f = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(&side[i].x), _mm256_set1_ps(1.0f - weight_)),
                        _mm256_mul_ps(f, _mm256_set1_ps(weight_)));
    }
    // Division by 1 gives every value back as it is (a NaN of the look-ups is quiet already).
    if (paper_) f = _mm256_div_ps(f, _mm256_setr_ps(white_.x, white_.y, white_.z, 1.0f, white_.x, white_.y, white_.z, 1.0f));
    return f;
  }

  // Opacity on the response f of texels at `at` and at + 1, written there with their alpha.
  void place(float4* at, __m256 f) const {
    const __m256 c = _mm256_load_ps(&at->x);
    if (opacity_ != 1.0f) {
      f = _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(1.0f - opacity_)), _mm256_mul_ps(f, _mm256_set1_ps(opacity_)));
    }
    _mm256_store_ps(&at->x, _mm256_blend_ps(f, c, 0b10001000));
  }

  bool has_lut_;
  Texture nominal_;
  Texture side_;
  Texture pair_;  // the nominal and side LUTs node by node, when bound; else the nominal one
  float weight_;
  float opacity_;
  float impact_;
  float3 white_;
  bool paper_ = false;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_film_profile = function_entry<FilmProfile>(arg::name);

}  // namespace morvalen::shaders
