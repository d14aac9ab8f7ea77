#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "shaders/color/RollOff.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/LanePacking.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Vector.h"

// The last steps of a film stock on the responses of its LUTs, for each texel of colour c:
//   f   = (w · L0 + (1 − w) · L±) / white     the ISO mix of weight w (no L± at w = 1) over paper
//                                             white, per channel
//   f   = f + (n(f) − f) · a                  compression of impact a (n: shaders/color/RollOff.h)
//   out = (c · (1 − o) + f · o, alpha of c)   opacity o
// on runs of at most row_chunk texels in place: four at a time in AVX-512 (only where
// fast::wide_vectors() holds), two at a time in AVX2, the last alone. Every form gives the same bits.
namespace morvalen::shaders {

class StockFinish {
public:
  // Weight, opacity and impact in [0, 1]; a white of ones leaves the response as it is.
  StockFinish(float weight, float opacity, float impact, float3 white)
      : weight_(weight),
        opacity_(opacity),
        impact_(impact),
        white_(white),
        paper_(white.x != 1.0f || white.y != 1.0f || white.z != 1.0f) {}

  // The nominal responses `film` and the side ones (null at weight 1) of `texels`, finished into
  // `texels`; `film` is overwritten.
  void operator()(float4* texels, float4* film, const float4* side, std::size_t count, bool wide) const {
    const std::size_t done = wide ? quads(texels, film, side, count) : 0;
    pairs(texels + done, film + done, side != nullptr ? side + done : nullptr, count - done);
  }

private:
  // The finish two texels at a time, then the last one alone. The colour values above the knee are
  // packed together and rolled off eight at a time; every value then takes
  // f + (n(f) − f) · impact, n(f) = f for the others.
  void pairs(float4* texels, float4* film, const float4* side, std::size_t count) const {
    const std::size_t whole_pairs = count / 2;
    if (impact_ > 0.0f) {
      alignas(32) float above[row_chunk * 3 + 8];
      std::uint8_t picked[row_chunk / 2];
      unsigned packed = 0;
      const __m256 knee = _mm256_set1_ps(roll_off_knee);
      for (std::size_t p = 0; p < whole_pairs; ++p) {
        const __m256 f = response(film, side, 2 * p);
        _mm256_storeu_ps(&film[2 * p].x, f);
        // Colour lanes only; NaN is not above the knee.
        picked[p] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, knee, _CMP_GT_OQ)) & 0x77);
        packed += pack_lanes(f, picked[p], above + packed);
      }
      _mm256_storeu_ps(above + packed, _mm256_setzero_ps());  // the last eight filled up
      for (std::size_t j = 0; j < packed; j += 8) _mm256_store_ps(above + j, roll_off(_mm256_load_ps(above + j)));
      const __m256 impact = _mm256_set1_ps(impact_);
      unsigned at = 0;
      for (std::size_t p = 0; p < whole_pairs; ++p) {
        const __m256 f = _mm256_loadu_ps(&film[2 * p].x);
        const __m256 rolled = unpack_lanes(above + at, picked[p], f);
        at += static_cast<unsigned>(std::popcount(static_cast<unsigned>(picked[p])));
        place(texels + 2 * p, _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(rolled, f), impact)));
      }
    } else {
      for (std::size_t p = 0; p < whole_pairs; ++p) place(texels + 2 * p, response(film, side, 2 * p));
    }
    if (const std::size_t i = 2 * whole_pairs; i < count) {
      const float3 c = rgb(texels[i]);
      float3 f = rgb(side != nullptr ? mix(side[i], film[i], weight_) : film[i]) / white_;
      if (impact_ > 0.0f) f = map(f, [this](float v) { return v + (roll_off(v) - v) * impact_; });
      texels[i] = make_float4(opacity_ == 1.0f ? f : mix(c, f, opacity_), texels[i].w);
    }
  }

  // pairs() four texels at a time, lane for lane the same operations, over the texels of
  // whole fours; returns how many those are. The values above the knee are packed by compression
  // and put back by expansion.
  [[MORVALEN_WIDE_VECTORS]] std::size_t quads(float4* texels, float4* film, const float4* side,
                                              std::size_t count) const {
    const std::size_t quads = count / 4;
    const __m512 impact = _mm512_set1_ps(impact_);
    if (!(impact_ > 0.0f)) {
      for (std::size_t q = 0; q < quads; ++q) place_quad(texels + 4 * q, response_quad(film, side, 4 * q));
      return 4 * quads;
    }
    alignas(64) float above[row_chunk * 3 + 16];
    __mmask16 picked[row_chunk / 4];
    unsigned packed = 0;
    const __m512 knee = _mm512_set1_ps(roll_off_knee);
    for (std::size_t q = 0; q < quads; ++q) {
      const __m512 f = response_quad(film, side, 4 * q);
      _mm512_storeu_ps(&film[4 * q].x, f);
      // Colour lanes only; NaN is not above the knee.
      picked[q] = static_cast<__mmask16>(_mm512_cmp_ps_mask(f, knee, _CMP_GT_OQ) & 0x7777);
      _mm512_storeu_ps(above + packed, _mm512_maskz_compress_ps(picked[q], f));
      packed += static_cast<unsigned>(std::popcount(static_cast<unsigned>(picked[q])));
    }
    _mm512_storeu_ps(above + packed, _mm512_setzero_ps());  // the last eight filled up
    for (std::size_t j = 0; j < packed; j += 8) _mm256_store_ps(above + j, roll_off(_mm256_load_ps(above + j)));
    unsigned at = 0;
    for (std::size_t q = 0; q < quads; ++q) {
      const __m512 f = _mm512_loadu_ps(&film[4 * q].x);
      const __m512 rolled = _mm512_mask_expand_ps(f, picked[q], _mm512_loadu_ps(above + at));
      at += static_cast<unsigned>(std::popcount(static_cast<unsigned>(picked[q])));
      place_quad(texels + 4 * q, _mm512_add_ps(f, _mm512_mul_ps(_mm512_sub_ps(rolled, f), impact)));
    }
    return 4 * quads;
  }

  // response() of texels i to i + 3.
  [[MORVALEN_WIDE_VECTORS]] __m512 response_quad(const float4* film, const float4* side, std::size_t i) const {
    __m512 f = _mm512_loadu_ps(&film[i].x);
    if (side != nullptr) {
      f = _mm512_add_ps(_mm512_mul_ps(_mm512_loadu_ps(&side[i].x), _mm512_set1_ps(1.0f - weight_)),
                        _mm512_mul_ps(f, _mm512_set1_ps(weight_)));
    }
    if (paper_) {
      const __m128 white = _mm_setr_ps(white_.x, white_.y, white_.z, 1.0f);
      f = _mm512_div_ps(f, _mm512_maskz_broadcast_f32x4(fast::every_lane, white));
    }
    return f;
  }

  // place() of texels at `at` to at + 3.
  [[MORVALEN_WIDE_VECTORS]] void place_quad(float4* at, __m512 f) const {
    const __m512 c = _mm512_loadu_ps(&at->x);
    if (opacity_ != 1.0f) {
      f = _mm512_add_ps(_mm512_mul_ps(c, _mm512_set1_ps(1.0f - opacity_)), _mm512_mul_ps(f, _mm512_set1_ps(opacity_)));
    }
    _mm512_storeu_ps(&at->x, _mm512_mask_blend_ps(0x8888, f, c));
  }

  // The mixed response of texels i and i + 1 over paper white.
  __m256 response(const float4* film, const float4* side, std::size_t i) const {
    __m256 f = _mm256_loadu_ps(&film[i].x);
    if (side != nullptr) {
      f = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(&side[i].x), _mm256_set1_ps(1.0f - weight_)),
                        _mm256_mul_ps(f, _mm256_set1_ps(weight_)));
    }
    // Division by 1 gives every value back as it is (a NaN of the look-ups is quiet already).
    if (paper_)
      f = _mm256_div_ps(f, _mm256_setr_ps(white_.x, white_.y, white_.z, 1.0f, white_.x, white_.y, white_.z, 1.0f));
    return f;
  }

  // Opacity on the response f of texels at `at` and at + 1, written there with their alpha.
  void place(float4* at, __m256 f) const {
    const __m256 c = _mm256_loadu_ps(&at->x);
    if (opacity_ != 1.0f) {
      f = _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(1.0f - opacity_)), _mm256_mul_ps(f, _mm256_set1_ps(opacity_)));
    }
    _mm256_storeu_ps(&at->x, _mm256_blend_ps(f, c, 0b10001000));
  }

  float weight_;
  float opacity_;
  float impact_;
  float3 white_;
  bool paper_;
};

}  // namespace morvalen::shaders
