// "kernel_scan_grain": the grain of a film scan laid over the frame in place (image 0,
// destination 1), as a scanner's sensor noise in linear light:
//   out_c = in_c + S · strength(in) · √(max(in_c, 0) + r²) · n_c,   S = 0.15, r = 0.01,
// shot noise that grows with the square root of the signal (additive noise in a square-root
// encoding) over a read-noise floor r, so it is zero-mean at every level and keeps the mean of a
// flat area. n is the clumped noise of GrainNoise.h computed directly at the frame's pixels:
// clumps of grain_size (2) · cluster_size (7) / 4 pixels, channels correlated by `color` (9),
// keyed by the frame's random draw (11). strength is the amount (3) times the tone curve of
// shadows (4), midtones (5) and highlights (6) (GrainTone.h). Nothing is clipped; alpha passes
// unchanged. Round clumps have no orientation, so `rotation` (10) is not read; option b (8)
// names the one noise model there is.
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "shaders/abi/kernels/grain/ScanGrain.h"
#include "shaders/kernels/grain/GrainNoise.h"
#include "shaders/kernels/grain/GrainOverFrame.h"
#include "shaders/kernels/grain/GrainTone.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::scan_grain;

constexpr float sensor_noise = 0.15f;
constexpr float read_noise_squared = 1.0e-4f;

class ScanGrain {
public:
  static constexpr const auto& arguments = contract::arguments;
  static constexpr std::size_t min_rows_per_task = grain::ClumpedNoise::rows_per_task;

  ScanGrain(const Arguments& args, const Grid& grid)
      : frame_(args, contract::image, contract::destination, grid),
        noise_(args.value<float>(contract::grain_size) * args.value<float>(contract::cluster_size) * 0.25f,
               args.value<float>(contract::color), args.value<float>(contract::seed)),
        strength_(args.value<float>(contract::amount), args.value<float>(contract::shadows),
                  args.value<float>(contract::midtones), args.value<float>(contract::highlights)) {}

  void operator()(RowRange rows) const {
    frame_.rows(
        rows, noise_.scratch_size(frame_.columns()),
        [this](float4* scratch) {
          return [noise = grain::ClumpedNoise::Rows(noise_, frame_.columns(), scratch)](
                     std::size_t y, std::size_t) mutable { return static_cast<const float*>(noise.planes(y)); };
        },
        [this](float4* pixels, const float* noise, std::size_t count) { apply(pixels, noise, count); });
  }

private:
  // One value: in + k · √(max(in, 0) + r²) · n.
  static float grain(float value, float k, float n) {
    return value + k * std::sqrt(grain::bounded(value, 0.0f, 3.0e38f) + read_noise_squared) * n;
  }

  // A row, with the noise as its red, green and blue planes of `count` values each: eight
  // pixels at a time in lanes, every value rounded as in grain(); alpha passes unchanged.
  void apply(float4* pixels, const float* noise, std::size_t count) const {
    const float* red = noise;
    const float* green = red + count;
    const float* blue = green + count;
    const auto eight = [&](std::size_t x, const grain::ToneStrength::Lanes& in) {
      const auto channel = [&](__m256 value, const float* plane) {
        const __m256 positive = grain::ToneStrength::bounded_lanes(value, 0.0f, 3.0e38f);
        const __m256 spread = _mm256_mul_ps(
            _mm256_mul_ps(in.k, _mm256_sqrt_ps(_mm256_add_ps(positive, _mm256_set1_ps(read_noise_squared)))),
            _mm256_loadu_ps(plane + x));
        return _mm256_add_ps(value, spread);
      };
      grain::ToneStrength::scatter_rgb(pixels + x, channel(in.r, red), channel(in.g, green), channel(in.b, blue));
    };
    const auto one = [&](std::size_t x, float k) {
      float4& pixel = pixels[x];
      pixel = {grain(pixel.x, k, red[x]), grain(pixel.y, k, green[x]), grain(pixel.z, k, blue[x]), pixel.w};
    };
    strength_.each_pixel(pixels, count, sensor_noise, eight, one);
  }

  grain::GrainOverFrame frame_;
  grain::ClumpedNoise noise_;
  grain::ToneStrength strength_;
};

}  // namespace

constinit const FunctionEntry kernel_scan_grain = function_entry<ScanGrain>(contract::name);

}  // namespace morvalen::shaders
