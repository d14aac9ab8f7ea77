#pragma once

#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "shaders/abi/filters/ChannelTransform.h"
#include "shaders/runtime/Arguments.h"
#include "shaders/runtime/FastLog1p.h"
#include "shaders/runtime/VectorWidth.h"

// The per-channel value transform of the channel split and merge. With the channel's switch on
// and type 0, direction 0 maps a value into log-linear space and direction 1 maps it back:
//   forward  y = gain · sign(x) · log(1 + k·|x|) / log(1 + k)
//   inverse  x = sign(y) · ((1 + k)^(|y| / gain) − 1) / k
// with k the factor. The curve keeps 0 fixed (and ±1 when the gain is 1), is odd and strictly
// monotonic, so every finite value has its way back and a merge in the reverse direction undoes
// the split. A factor that is not a positive finite number gives the limit of the curve as k
// goes to 0, the plain gain: y = gain · x and x = y / gain. A gain that is 0 or not finite is
// taken as 1. Every other direction or type, and a switch that is off, leave the value as it is.
// apply() maps a run of values at once, eight at a time (sixteen in AVX-512 where the processor
// has it, with the same bits), with the vectorised logarithm and exponential of FastLog1p.h: within a few 1e-6 of the value's magnitude of what operator()
// gives (the split and merge store to half floats, whose step is 4.9e-4 of it), the scale modes
// exactly as operator().
namespace morvalen::shaders {

class ChannelTransform {
public:
  ChannelTransform(std::int32_t type, float factor, float gain, bool enabled, std::int32_t direction)
      : gain_(std::isfinite(gain) && gain != 0.0f ? gain : 1.0f),
        factor_(factor),
        log_base_(1.0f),
        mode_(mode_of(type, factor, gain_, enabled, direction)) {
    if (mode_ == Mode::forward || mode_ == Mode::inverse) log_base_ = std::log1p(factor_);
  }

  bool identity() const { return mode_ == Mode::identity; }

  float operator()(float value) const {
    switch (mode_) {
      case Mode::identity:
        return value;
      case Mode::forward:
        return gain_ * std::copysign(log1p_of(factor_ * std::fabs(value)) / log_base_, value);
      case Mode::inverse: {
        const float y = value / gain_;
        return std::copysign(expm1_of(std::fabs(y) * log_base_) / factor_, y);
      }
      case Mode::scale:
        return value * gain_;
      case Mode::unscale:
        return value / gain_;
    }
    return value;
  }

  void apply(float* values, std::size_t count, detail::VectorWidth vectors = default_width()) const {
    const bool wide = vectors == detail::VectorWidth::wide;
    switch (mode_) {
      case Mode::identity:
        return;
      case Mode::forward:
        if (wide) return curve_wide<Mode::forward>(values, count);
        return fast::for_each_eight(values, count, [this](__m256 x) { return forward(x); });
      case Mode::inverse:
        if (wide) return curve_wide<Mode::inverse>(values, count);
        return fast::for_each_eight(values, count, [this](__m256 y) { return inverse(y); });
      case Mode::scale:
      case Mode::unscale:
        for (std::size_t i = 0; i < count; ++i) values[i] = (*this)(values[i]);
        return;
    }
  }

  static detail::VectorWidth default_width() {
    return fast::wide_vectors() ? detail::VectorWidth::wide : detail::VectorWidth::narrow;
  }

private:
  static __m256 with_sign_of(__m256 magnitude, __m256 value) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    return _mm256_or_ps(_mm256_andnot_ps(sign, magnitude), _mm256_and_ps(sign, value));
  }

  __m256 forward(__m256 x) const {
    return forward(x, _mm256_set1_ps(factor_), _mm256_set1_ps(log_base_), _mm256_set1_ps(gain_));
  }

  __m256 inverse(__m256 value) const {
    return inverse(value, _mm256_set1_ps(factor_), _mm256_set1_ps(log_base_), _mm256_set1_ps(gain_));
  }

  // The curves with the constants given per lane, so that lanes of different channels share a
  // step and each gets exactly what its channel's own transform gives.
  static __m256 forward(__m256 x, __m256 factor, __m256 log_base, __m256 gain) {
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    const __m256 curve = _mm256_div_ps(fast::log1p(_mm256_mul_ps(factor, magnitude)), log_base);
    return _mm256_mul_ps(gain, with_sign_of(curve, x));
  }

  static __m256 inverse(__m256 value, __m256 factor, __m256 log_base, __m256 gain) {
    const __m256 y = _mm256_div_ps(value, gain);
    const __m256 a = _mm256_mul_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), y), log_base);
    return with_sign_of(_mm256_div_ps(fast::expm1(a), factor), y);
  }

  // The same curves sixteen lanes at a time, operation for operation.
  [[MORVALEN_WIDE_VECTORS]] static __m512 with_sign_of(__m512 magnitude, __m512 value) {
    const __m512 sign = _mm512_set1_ps(-0.0f);
    return _mm512_or_ps(_mm512_andnot_ps(sign, magnitude), _mm512_and_ps(sign, value));
  }

  [[MORVALEN_WIDE_VECTORS]] static __m512 forward(__m512 x, __m512 factor, __m512 log_base, __m512 gain) {
    const __m512 magnitude = _mm512_andnot_ps(_mm512_set1_ps(-0.0f), x);
    const __m512 curve = _mm512_div_ps(fast::log1p(_mm512_mul_ps(factor, magnitude)), log_base);
    return _mm512_mul_ps(gain, with_sign_of(curve, x));
  }

  [[MORVALEN_WIDE_VECTORS]] static __m512 inverse(__m512 value, __m512 factor, __m512 log_base, __m512 gain) {
    const __m512 y = _mm512_div_ps(value, gain);
    const __m512 a = _mm512_mul_ps(_mm512_andnot_ps(_mm512_set1_ps(-0.0f), y), log_base);
    return with_sign_of(_mm512_div_ps(fast::expm1(a), factor), y);
  }

  friend class TexelTransform;

  // log(1 + u) for u >= 0. From u = 1 on, log(1 + u) >= ln 2 and the rounding of 1 + u moves the
  // result by at most 2^-24 / ln 2 of itself, so the plain logarithm, several times cheaper than
  // log1p, is as exact; below that the sum would lose the low bits of u.
  static float log1p_of(float u) { return u >= 1.0f ? std::log(1.0f + u) : std::log1p(u); }

  // exp(a) − 1 for a >= 0. From a = ln 2 on, exp(a) >= 2 and subtracting 1 is exact up to exp(a)
  // = 4 and rounds once past it, so the plain exponential is as exact; below that the difference
  // would cancel the bits of a small result.
  static float expm1_of(float a) { return a >= 0.6931472f ? std::exp(a) - 1.0f : std::expm1(a); }

  enum class Mode { identity, forward, inverse, scale, unscale };

  static Mode mode_of(std::int32_t type, float factor, float gain, bool enabled, std::int32_t direction) {
    if (!enabled || type != 0 || (direction != 0 && direction != 1)) return Mode::identity;
    const bool curve = factor > 0.0f && std::isfinite(factor);
    if (!curve && gain == 1.0f) return Mode::identity;
    if (direction == 0) return curve ? Mode::forward : Mode::scale;
    return curve ? Mode::inverse : Mode::unscale;
  }

  // The forward or inverse curve over a run, sixteen values at a time; the last values past a
  // multiple of sixteen are read and written under a mask, so nothing past `count` is touched.
  template <Mode M>
  [[MORVALEN_WIDE_VECTORS]] void curve_wide(float* values, std::size_t count) const {
    const __m512 factor = _mm512_set1_ps(factor_);
    const __m512 log_base = _mm512_set1_ps(log_base_);
    const __m512 gain = _mm512_set1_ps(gain_);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
      _mm512_storeu_ps(values + i, curve<M>(_mm512_loadu_ps(values + i), factor, log_base, gain));
    }
    if (i == count) return;
    const auto lanes = static_cast<__mmask16>((1u << (count - i)) - 1u);
    _mm512_mask_storeu_ps(values + i, lanes, curve<M>(_mm512_maskz_loadu_ps(lanes, values + i), factor, log_base, gain));
  }

  template <Mode M>
  [[MORVALEN_WIDE_VECTORS]] static __m512 curve(__m512 v, __m512 factor, __m512 log_base, __m512 gain) {
    if constexpr (M == Mode::forward) return forward(v, factor, log_base, gain);
    return inverse(v, factor, log_base, gain);
  }

  float gain_;
  float factor_;
  float log_base_;
  Mode mode_;
};

// The transforms of a texel's four channels, applied to runs of float4 texels: each channel's
// values come out exactly as that channel's ChannelTransform::apply gives them.
class TexelTransform {
public:
  explicit TexelTransform(const std::array<ChannelTransform, 4>& channels) {
    alignas(32) float factor[8];
    alignas(32) float log_base[8];
    alignas(32) float gain[8];
    alignas(32) float lanes[4][8];
    for (std::size_t i = 0; i < 8; ++i) {
      const ChannelTransform& channel = channels[i % 4];
      factor[i] = channel.factor_;
      log_base[i] = channel.log_base_;
      gain[i] = channel.gain_;
      for (std::size_t m = 0; m < 4; ++m) lanes[m][i] = 0.0f;
      if (channel.mode_ != ChannelTransform::Mode::identity) {
        const auto m = static_cast<std::size_t>(channel.mode_) - 1;
        lanes[m][i] = -0.0f;  // the sign bit selects the lane in blendv
        // The channels repeat every four lanes, so the sixteen-lane mask is the pattern of the
        // first four lanes four times over.
        if (i < 4) {
          for (std::size_t r = 0; r < 16; r += 4) wide_lanes_[m] = static_cast<__mmask16>(wide_lanes_[m] | 1u << (r + i));
        }
        any_[m] = true;
      }
    }
    factor_ = _mm256_load_ps(factor);
    log_base_ = _mm256_load_ps(log_base);
    gain_ = _mm256_load_ps(gain);
    for (std::size_t m = 0; m < 4; ++m) lanes_[m] = _mm256_load_ps(lanes[m]);
  }

  bool identity() const { return !any_[0] && !any_[1] && !any_[2] && !any_[3]; }

  // `count` texels from `texels` on, four floats each.
  void apply(float* texels, std::size_t count,
             detail::VectorWidth vectors = ChannelTransform::default_width()) const {
    if (identity()) return;
    if (vectors == detail::VectorWidth::wide) return apply_wide(texels, 4 * count);
    fast::for_each_eight(texels, 4 * count, [this](__m256 v) { return step(v); });
  }

private:
  // Lane sets of the modes forward, inverse, scale and unscale, in ChannelTransform::Mode order.
  enum Lanes : std::size_t { forward = 0, inverse = 1, scale = 2, unscale = 3 };

  __m256 step(__m256 v) const {
    __m256 result = v;
    if (any_[forward]) {
      result = _mm256_blendv_ps(result, ChannelTransform::forward(v, factor_, log_base_, gain_), lanes_[forward]);
    }
    if (any_[inverse]) {
      result = _mm256_blendv_ps(result, ChannelTransform::inverse(v, factor_, log_base_, gain_), lanes_[inverse]);
    }
    if (any_[scale]) result = _mm256_blendv_ps(result, _mm256_mul_ps(v, gain_), lanes_[scale]);
    if (any_[unscale]) result = _mm256_blendv_ps(result, _mm256_div_ps(v, gain_), lanes_[unscale]);
    return result;
  }

  // step() sixteen lanes at a time, over `count` floats (a whole number of texels); the last
  // values past a multiple of sixteen under a mask.
  [[MORVALEN_WIDE_VECTORS]] void apply_wide(float* values, std::size_t count) const {
    const Wide wide{twice(factor_), twice(log_base_), twice(gain_)};
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) _mm512_storeu_ps(values + i, step(_mm512_loadu_ps(values + i), wide));
    if (i == count) return;
    const auto lanes = static_cast<__mmask16>((1u << (count - i)) - 1u);
    _mm512_mask_storeu_ps(values + i, lanes, step(_mm512_maskz_loadu_ps(lanes, values + i), wide));
  }

  struct Wide {
    __m512 factor;
    __m512 log_base;
    __m512 gain;
  };

  [[MORVALEN_WIDE_VECTORS]] static __m512 twice(__m256 v) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(v), v, 1);
  }

  [[MORVALEN_WIDE_VECTORS]] __m512 step(__m512 v, const Wide& c) const {
    __m512 result = v;
    if (any_[forward]) {
      result = _mm512_mask_blend_ps(wide_lanes_[forward], result,
                                    ChannelTransform::forward(v, c.factor, c.log_base, c.gain));
    }
    if (any_[inverse]) {
      result = _mm512_mask_blend_ps(wide_lanes_[inverse], result,
                                    ChannelTransform::inverse(v, c.factor, c.log_base, c.gain));
    }
    if (any_[scale]) result = _mm512_mask_blend_ps(wide_lanes_[scale], result, _mm512_mul_ps(v, c.gain));
    if (any_[unscale]) result = _mm512_mask_blend_ps(wide_lanes_[unscale], result, _mm512_div_ps(v, c.gain));
    return result;
  }

  __m256 factor_;
  __m256 log_base_;
  __m256 gain_;
  __m256 lanes_[4];
  __mmask16 wide_lanes_[4] = {0, 0, 0, 0};
  bool any_[4] = {false, false, false, false};
};

// The channel's switch: a boolean read from the first byte of its binding.
inline bool switch_of(std::uint8_t first_byte) { return first_byte != 0; }

// The transform bound at the indices `at` names.
inline ChannelTransform channel_transform(const Arguments& args, const abi::ChannelTransformArguments& at) {
  return ChannelTransform(args.value<std::int32_t>(at.type), args.value<float>(at.factor), args.value<float>(at.gain),
                          switch_of(args.value<std::uint8_t>(at.enabled)), args.value<std::int32_t>(at.direction));
}

}  // namespace morvalen::shaders
