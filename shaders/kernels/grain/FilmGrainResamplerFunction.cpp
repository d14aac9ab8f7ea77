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
#include "shaders/kernels/grain/GrainOnPixels.h"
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
        on_pixels_(grain::ToneStrength(args.value<float>(contract::amount), args.value<float>(contract::shadows),
                                       args.value<float>(contract::midtones), args.value<float>(contract::highlights)),
                   ln10 * grain_density) {}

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
        [this](float4* pixels, const float4* grains, std::size_t count) { on_pixels_(pixels, grains, count); });
  }

private:
  grain::GrainOverFrame frame_;
  ResampledInput grain_;
  grain::GrainOnPixels<Encoded> on_pixels_;
};

}  // namespace

constinit const FunctionEntry kernel_film_grain_resampler = function_entry<FilmGrainResampler<false>>(contract::name);
constinit const FunctionEntry kernel_film_grain_resampler_8bit =
    function_entry<FilmGrainResampler<true>>(contract::name_8bit);

}  // namespace morvalen::shaders
