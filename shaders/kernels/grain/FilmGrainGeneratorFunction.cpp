// "kernel_film_grain_generator" and "kernel_film_grain_generator_8bit": the grain of one frame,
// written into the grain texture (index 1) at the canvas's resolution:
//   grain(x, y) = n(x, y) (float texture) or 0.5 + n(x, y) / 8 (the 8-bit twin, for RGBA8),
// with n the clumped noise of GrainNoise.h: unit variance per channel, Gaussian clumps of about
// cluster_size (3) · scale (4) texels, channels correlated by `color` (6) (1 mono, 0 independent),
// keyed by the frame's random draw (8). The grain is in standard deviations of the noise; the
// resampler turns it into density. Alpha is 0. Round clumps have no orientation, so `rotation`
// (7) is not read; options a and b (2, 5) name the one noise model there is; the frame (0) is
// bound but not read, since grain does not depend on the picture.
#include <immintrin.h>

#include <algorithm>

#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Scratch.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_grain_generator;

template <bool Encoded>
class FilmGrainGenerator {
public:
  static constexpr const auto& arguments = contract::arguments;
  static constexpr std::size_t min_rows_per_task = grain::ClumpedNoise::rows_per_task;

  FilmGrainGenerator(const Arguments& args, const Grid& grid)
      : grain_(args.output(contract::grain)),
        noise_(args.value<float>(contract::cluster_size) * args.value<float>(contract::scale),
               args.value<float>(contract::color), args.value<float>(contract::seed)),
        grid_(grid),
        columns_(std::min<std::size_t>(grid.width, grain_.width())) {}

  void operator()(RowRange rows) const {
    if (columns_ == 0) return;
    grain::ClumpedNoise::Rows noise(noise_, columns_, scratch_texels(noise_.scratch_size(columns_)));
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= grain_.height() || z >= grain_.depth()) continue;
      if (!Encoded && grain_.format() == PixelFormat::rgba16_float) {
        write_halves(noise.planes(y), grain_.row(y, z));
        continue;
      }
      float4* texels = noise(y);
      if constexpr (Encoded) {
        for (std::size_t x = 0; x < columns_; ++x) {
          const float4 n = texels[x];
          texels[x] = {grain::encode_8bit(n.x), grain::encode_8bit(n.y), grain::encode_8bit(n.z), 0.0f};
        }
      }
      grain_.write_row(texels, columns_, 0, y, z);
    }
  }

private:
  // The red, green and blue planes of a row as RGBA16F texels with alpha 0, eight at a time.
  void write_halves(const float* red, std::byte* row) const {
    const float* green = red + columns_;
    const float* blue = green + columns_;
    const auto half8 = [](const float* values) { return _mm256_cvtps_ph(_mm256_loadu_ps(values), _MM_FROUND_TO_NEAREST_INT); };
    std::size_t x = 0;
    for (; x + 8 <= columns_; x += 8) {
      const __m128i r = half8(red + x);
      const __m128i g = half8(green + x);
      const __m128i b = half8(blue + x);
      const __m128i zero = _mm_setzero_si128();
      const __m128i rg_low = _mm_unpacklo_epi16(r, g);
      const __m128i rg_high = _mm_unpackhi_epi16(r, g);
      const __m128i b_low = _mm_unpacklo_epi16(b, zero);
      const __m128i b_high = _mm_unpackhi_epi16(b, zero);
      auto* out = reinterpret_cast<__m128i*>(row + 8 * x);
      _mm_storeu_si128(out, _mm_unpacklo_epi32(rg_low, b_low));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(rg_low, b_low));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(rg_high, b_high));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(rg_high, b_high));
    }
    for (; x < columns_; ++x) store_half4(row + 8 * x, float4{red[x], green[x], blue[x], 0.0f});
  }

  Texture grain_;
  grain::ClumpedNoise noise_;
  Grid grid_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_film_grain_generator = function_entry<FilmGrainGenerator<false>>(contract::name);
constinit const FunctionEntry kernel_film_grain_generator_8bit =
    function_entry<FilmGrainGenerator<true>>(contract::name_8bit);

}  // namespace morvalen::shaders
