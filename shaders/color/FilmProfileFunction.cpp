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
// LUT stands in for the nominal one.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "shaders/abi/color/FilmProfile.h"
#include "shaders/color/RollOff.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/TexelSplit.h"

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
        side_(lut(args,
                  std::isfinite(args.value<float>(arg::iso_index)) && args.value<float>(arg::iso_index) < 0.0f
                      ? arg::lut_pulled
                      : arg::lut_pushed,
                  nominal_)),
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
      alignas(32) float4 film[row_chunk];
      if (weight_ == 1.0f) {
        lookup_lut3d_row(nominal_, texels, film, count);
        return finish(texels, film, nullptr, count);
      }
      alignas(32) float4 side[row_chunk];
      lookup_lut3d_rows(nominal_, side_, texels, film, side, count);
      finish(texels, film, side, count);
    });
  }

private:
  static Texture lut(const Arguments& args, std::uint32_t index, const Texture& otherwise) {
    return args.has_texture(index) ? args.texture(index) : otherwise;
  }

  // The stock's response f(c) of each texel's colour into `film`.
  void stock(const float4* texels, float4* film, std::size_t count) const {
    if (weight_ == 1.0f) return lookup_lut3d_row(nominal_, texels, film, count);
    alignas(32) float4 side[row_chunk];
    lookup_lut3d_rows(nominal_, side_, texels, film, side, count);
    for (std::size_t i = 0; i < count; ++i) film[i] = mix(side[i], film[i], weight_);
  }

  // The ISO mix of the nominal response `film` with `side` (none at weight 1), paper white,
  // compression and opacity, into `texels` (their alpha kept): eight texels at a time, rolled off
  // by channel, then two at a time and the last one alone.
  void finish(float4* texels, const float4* film, const float4* side, std::size_t count) const {
    std::size_t i = 0;
    if (impact_ > 0.0f) {
      for (; i + 8 <= count; i += 8) {
        alignas(32) float4 f[8];
        for (std::size_t k = 0; k < 8; k += 2) _mm256_store_ps(&f[k].x, response(film, side, i + k));
        Channels colour = split_eight(&f[0].x);
        colour.r = compressed(colour.r), colour.g = compressed(colour.g), colour.b = compressed(colour.b);
        join_eight(colour, &f[0].x);
        for (std::size_t k = 0; k < 8; k += 2) place(texels + i + k, _mm256_load_ps(&f[k].x));
      }
    }
    for (; i + 2 <= count; i += 2) {
      __m256 f = response(film, side, i);
      // Alpha, replaced below, is kept out of the roll-off, which returns at once for colours up
      // to the knee.
      if (impact_ > 0.0f) f = compressed(_mm256_blend_ps(f, _mm256_setzero_ps(), 0b10001000), f);
      place(texels + i, f);
    }
    if (i < count) {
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

  // f + (n(x) − f) · impact, x the values rolled off (f itself, or f with its alpha cleared).
  __m256 compressed(__m256 x, __m256 f) const {
    return _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(roll_off(x), f), _mm256_set1_ps(impact_)));
  }
  __m256 compressed(__m256 f) const { return compressed(f, f); }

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
  float weight_;
  float opacity_;
  float impact_;
  float3 white_;
  bool paper_ = false;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_film_profile = function_entry<FilmProfile>(arg::name);

}  // namespace morvalen::shaders
