// "kernel_film_grain_resampler" and "kernel_film_grain_resampler_8bit": film grain laid over the
// frame in place (image 0, destination 1), as a change of density:
//   out_c = in_c · (1 − ln 10 · D · strength(in) · n_c),   D = 0.1 density per unit of grain,
// the first-order form of in_c · 10^(−D · strength · n_c), which keeps the mean exactly for
// zero-mean grain. n is the grain texture (2) (decoded from 0.5 + n / 8 by the 8-bit twin, held
// within ±4) resampled onto the frame: its top-left 1 / scale part (3, taken in [1, 16]) fills
// the frame, area-averaged where a pixel covers several grain texels (a finer grain averages
// out, as it does on film), interpolated linearly where it covers less than one. strength is
// the amount (4) times the tone curve of shadows (5), midtones (6) and highlights (7) at the
// pixel's luminance (GrainTone.h). Strengths and grain are bounded so that the factor stays in
// (0, 2): nothing is clipped, black stays black, alpha passes unchanged.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "shaders/abi/kernels/grain/FilmGrainResampler.h"
#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/kernels/grain/GrainOverFrame.h"
#include "shaders/kernels/grain/GrainTone.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Resampling.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::film_grain_resampler;

// The change of density that one unit of grain makes at full strength.
constexpr float grain_density = 0.1f;
constexpr float ln10 = 2.30258509f;
constexpr float max_magnification = 16.0f;

// The part of the grain texture that covers the frame at a magnification, resampled to the
// frame's size: by area when reducing, linearly when enlarging.
ResampledInput magnified(const Texture& grain, float magnification, const Texture& frame) {
  const float m = grain::bounded(magnification, 1.0f, max_magnification);
  const auto extent = [m](std::uint32_t size) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(static_cast<float>(size) / m));
  };
  const Texture part = grain.region(extent(grain.width()), extent(grain.height()));
  const bool reduces = part.width() > frame.width() || part.height() > frame.height();
  return ResampledInput(part, reduces ? ResampleFilter::box : ResampleFilter::linear, frame.width(), frame.height(),
                        frame.depth());
}

template <bool Encoded>
class FilmGrainResampler {
public:
  static constexpr const auto& arguments = contract::arguments;

  FilmGrainResampler(const Arguments& args, const Grid& grid)
      : frame_(args, contract::image, contract::destination, grid),
        grain_(magnified(args.texture(contract::grain), args.value<float>(contract::scale), frame_.destination())),
        strength_(args.value<float>(contract::amount), args.value<float>(contract::shadows),
                  args.value<float>(contract::midtones), args.value<float>(contract::highlights)) {}

  void operator()(RowRange rows) const {
    const std::size_t width = frame_.destination().width();
    frame_.rows(
        rows, width + grain_.scratch_size(),
        [this, width](float4* scratch) {
          return [this, scratch, width](std::size_t y, std::size_t z) {
            grain_.row(y, z, scratch, scratch + width);
            return scratch;
          };
        },
        [this](float4* pixels, const float4* grains, std::size_t count) { apply(pixels, grains, count); });
  }

private:
  // One value: in · (1 − k · clamp(n, ±noise_limit)), n decoded first by the 8-bit twin.
  static float grain(float value, float k, float n) {
    const float decoded = Encoded ? grain::decode_8bit(n) : n;
    return value * (1.0f - k * grain::bounded(decoded, -grain::noise_limit, grain::noise_limit));
  }

  // A row: eight pixels at a time in lanes, every value rounded as in grain(); alpha passes
  // unchanged.
  void apply(float4* pixels, const float4* grains, std::size_t count) const {
    const auto eight = [&](std::size_t x, const grain::ToneStrength::Lanes& in) {
      __m256 n[3];
      grain::ToneStrength::gather_rgb(grains + x, n[0], n[1], n[2]);
      const auto channel = [&](__m256 value, __m256 noise) {
        if constexpr (Encoded) {
          noise = _mm256_mul_ps(_mm256_sub_ps(noise, _mm256_set1_ps(0.5f)), _mm256_set1_ps(2.0f * grain::noise_limit));
        }
        noise = grain::ToneStrength::bounded8(noise, -grain::noise_limit, grain::noise_limit);
        return _mm256_mul_ps(value, _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(in.k, noise)));
      };
      grain::ToneStrength::scatter_rgb(pixels + x, channel(in.r, n[0]), channel(in.g, n[1]), channel(in.b, n[2]));
    };
    const auto one = [&](std::size_t x, float k) {
      float4& pixel = pixels[x];
      const float4 n = grains[x];
      pixel = {grain(pixel.x, k, n.x), grain(pixel.y, k, n.y), grain(pixel.z, k, n.z), pixel.w};
    };
    strength_.each_pixel(pixels, count, ln10 * grain_density, eight, one);
  }

  grain::GrainOverFrame frame_;
  ResampledInput grain_;
  grain::ToneStrength strength_;
};

}  // namespace

constinit const FunctionEntry kernel_film_grain_resampler = function_entry<FilmGrainResampler<false>>(contract::name);
constinit const FunctionEntry kernel_film_grain_resampler_8bit =
    function_entry<FilmGrainResampler<true>>(contract::name_8bit);

}  // namespace morvalen::shaders
