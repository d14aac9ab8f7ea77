// "kernel_blend": per component,
//   destination = mix(s, b, opacity · m),  b = o (mode 0, normal), s + o (1, add), s · o (2, multiply),
// where s, o and m are the source, the overlay and the mask at the destination's size, each
// resampled with the interpolation mode (bilinear, bicubic or box average) when its size
// differs; m = 1 when the mask switch is off. Nothing is clipped. Without an overlay the
// destination gets the source.
#include <immintrin.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "shaders/abi/filters/Blend.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::blend;

class Blend {
public:
  static constexpr const auto& arguments = contract::arguments;

  Blend(const Arguments& args, const Grid& grid)
      : destination_(args.output(contract::destination)),
        filter_(args.has_texture(contract::overlay)
                    ? resample_filter(args.value<std::int32_t>(contract::interpolation), contract::name)
                    : ResampleFilter::linear),
        source_(resampled(args.texture(contract::source))),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {
    if (!args.has_texture(contract::overlay)) return;
    overlay_.emplace(resampled(args.texture(contract::overlay)));
    opacity_ = args.value<float>(contract::opacity);
    mode_ = abi::checked_mode<std::runtime_error>(contract::modes, args.value<std::int32_t>(contract::mode),
                                                  std::string(contract::name) + ": blending mode");
    if (args.value<std::uint8_t>(contract::has_mask) != 0) mask_.emplace(resampled(args.texture(contract::mask)));
  }

  std::size_t texels_per_row() const {
    std::size_t texels = source_.texels_per_row();
    if (overlay_) texels += overlay_->texels_per_row();
    if (mask_) texels += mask_->texels_per_row();
    return texels;
  }

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    if (source_.same_size() && (!overlay_ || chunked(*overlay_)) && (!mask_ || chunked(*mask_))) {
      return blend_in_chunks(rows);
    }
    const std::size_t width = destination_.width();
    float4* s =
        scratch_texels(3 * width + source_.reader_scratch_size() + (overlay_ ? overlay_->reader_scratch_size() : 0) +
                       (mask_ ? mask_->reader_scratch_size() : 0));
    float4* o = s + width;
    float4* m = o + width;
    float4* scratch = m + width;
    // Each input's reader takes its own part of the scratch space.
    const auto reader = [&scratch](const ResampledInput* input) {
      std::optional<ResampledInput::Reader> made;
      if (input) {
        made.emplace(*input, scratch);
        scratch += input->reader_scratch_size();
      }
      return made;
    };
    auto source = reader(&source_);
    auto overlay = reader(overlay_ ? &*overlay_ : nullptr);
    auto mask = reader(mask_ ? &*mask_ : nullptr);
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      // Every input row is read before the destination row is written: an input may be the
      // destination itself.
      source->row(y, z, s);
      if (overlay) {
        overlay->row(y, z, o);
        if (mask) {
          mask->row(y, z, m);
        } else {
          std::fill(m, m + columns_, make_float4(1.0f));
        }
        blend_row(s, o, m, columns_);
      }
      destination_.write_row(s, columns_, 0, y, z);
    }
  }

private:
  ResampledInput resampled(const Texture& input) const {
    return ResampledInput(input, filter_, destination_.width(), destination_.height(), destination_.depth());
  }

  // An overlay or a mask that is read a chunk at a time: one of the destination's size, or a
  // single texel that stands for every texel (the default mask is one).
  static bool chunked(const ResampledInput& input) { return input.same_size() || input.single_texel(); }

  // Reads a chunk of `input` into `texels`, unless the input is a single texel, which
  // `fill_single` put in every slot once.
  static void read_chunk(const ResampledInput& input, float4* texels, std::size_t count, std::size_t x0,
                         std::size_t y, std::size_t z) {
    if (input.same_size()) input.texture().read_row(texels, count, x0, y, z);
  }

  template <std::size_t N>
  static void fill_single(const ResampledInput& input, float4 (&texels)[N]) {
    if (!input.same_size()) std::fill(texels, texels + N, input.texture().read(0));
  }

  // Inputs of the destination's size (overlay and mask also of a single texel), a chunk of
  // texels at a time, so that the texels stay in the nearest cache between their conversion and
  // the blend. Each chunk of every input is read before the destination's chunk is written: an
  // input may be the destination itself.
  void blend_in_chunks(RowRange rows) const {
    constexpr std::size_t chunk = 256;
    alignas(32) float4 s[chunk];
    alignas(32) float4 o[chunk];
    alignas(32) float4 m[chunk];
    if (overlay_ && !mask_) std::fill(m, m + chunk, make_float4(1.0f));
    if (overlay_) fill_single(*overlay_, o);
    if (mask_) fill_single(*mask_, m);
    const bool halves = all_half_float();
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      if (halves) {
        const std::size_t paired = blend_half_row(y, z);
        if (paired == columns_) continue;
        // The last texel of an odd row goes through float texels, as a chunk would.
        source_.texture().read_row(s, 1, paired, y, z);
        read_chunk(*overlay_, o, 1, paired, y, z);
        if (mask_) read_chunk(*mask_, m, 1, paired, y, z);
        blend_row(s, o, m, 1);
        destination_.write_row(s, 1, paired, y, z);
        continue;
      }
      for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) {
        const std::size_t count = std::min(chunk, columns_ - x0);
        source_.texture().read_row(s, count, x0, y, z);
        if (overlay_) {
          read_chunk(*overlay_, o, count, x0, y, z);
          if (mask_) read_chunk(*mask_, m, count, x0, y, z);
          blend_row(s, o, m, count);
        }
        destination_.write_row(s, count, x0, y, z);
      }
    }
  }

  // Whether the source, the overlay, the mask if any (or its single texel) and the destination
  // are all half-float textures of one size.
  bool all_half_float() const {
    const auto half = [](const ResampledInput& input) {
      return input.same_size() && input.texture().format() == PixelFormat::rgba16_float;
    };
    return overlay_ && destination_.format() == PixelFormat::rgba16_float && half(source_) && half(*overlay_) &&
           (!mask_ || half(*mask_) || mask_->single_texel());
  }

  // Row (y, z) of half-float inputs into the half-float destination, two texels at a time
  // converted in registers, with the rounding of a row conversion; returns how many texels it
  // wrote (all but the last of an odd row). Each pair is read before it is written: an input may
  // be the destination itself.
  std::size_t blend_half_row(std::size_t y, std::size_t z) const {
    switch (mode_) {
      case contract::normal:
        return blend_half_row<contract::normal>(y, z);
      case contract::add:
        return blend_half_row<contract::add>(y, z);
      case contract::multiply:
        return blend_half_row<contract::multiply>(y, z);
    }
    return 0;
  }

  template <contract::Mode Mode>
  std::size_t blend_half_row(std::size_t y, std::size_t z) const {
    const auto pair = [](const std::byte* row, std::size_t x) {
      return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * x)));
    };
    const std::byte* s = source_.texture().row(y, z);
    const std::byte* o = overlay_->texture().row(y, z);
    const bool mask_row = mask_ && mask_->same_size();
    const std::byte* m = mask_row ? mask_->texture().row(y, z) : nullptr;
    std::byte* d = destination_.row(y, z);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 opacity = _mm256_set1_ps(opacity_);
    // A mask of one texel weighs every pair alike.
    const float4 single = mask_ && !mask_row ? mask_->texture().read(0) : make_float4(1.0f);
    const __m256 uniform_mask = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&single.x));
    std::size_t x = 0;
    for (; x + 2 <= columns_; x += 2) {
      const __m256 mv = m ? pair(m, x) : uniform_mask;
      const __m256 v = blended<Mode>(pair(s, x), pair(o, x), mv, one, opacity);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8 * x), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    return x;
  }

  // Blends the first `count` texels into s.
  void blend_row(float4* s, const float4* o, const float4* m, std::size_t count) const {
    switch (mode_) {
      case contract::normal:
        return blend_row<contract::normal>(s, o, m, count);
      case contract::add:
        return blend_row<contract::add>(s, o, m, count);
      case contract::multiply:
        return blend_row<contract::multiply>(s, o, m, count);
    }
  }

  // Two texels a step in one vector (the last alone in half a vector), rounded as the scalar
  // form: s · (1 − t) + b · t, t = m · opacity, no contraction.
  template <contract::Mode Mode, typename V>
  static V blended(V sv, V ov, V mv, V one, V opacity) {
    V b = ov;
    if constexpr (Mode == contract::add) b = sv + ov;
    if constexpr (Mode == contract::multiply) b = sv * ov;
    const V t = mv * opacity;
    return sv * (one - t) + b * t;
  }

  template <contract::Mode Mode>
  void blend_row(float4* s, const float4* o, const float4* m, std::size_t count) const {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 opacity = _mm256_set1_ps(opacity_);
    std::size_t x = 0;
    for (; x + 2 <= count; x += 2) {
      _mm256_storeu_ps(&s[x].x, blended<Mode>(_mm256_loadu_ps(&s[x].x), _mm256_loadu_ps(&o[x].x),
                                              _mm256_loadu_ps(&m[x].x), one, opacity));
    }
    if (x < count) {
      _mm_store_ps(&s[x].x, blended<Mode>(_mm_load_ps(&s[x].x), _mm_load_ps(&o[x].x), _mm_load_ps(&m[x].x),
                                          _mm256_castps256_ps128(one), _mm256_castps256_ps128(opacity)));
    }
  }

  Texture destination_;
  ResampleFilter filter_;
  ResampledInput source_;
  std::optional<ResampledInput> overlay_;
  std::optional<ResampledInput> mask_;
  float opacity_ = 0.0f;
  contract::Mode mode_ = contract::normal;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_blend = function_entry<Blend>(abi::blend::name);

}  // namespace morvalen::shaders
