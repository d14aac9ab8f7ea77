// The host kernels of the grain functions: the film-grain stage (generator and resampler), their
// 8-bit twins as the stage's inner kernels run them for an RGBA8 grain texture, and the
// scan-grain stage.
#include "kernels/grain/FilmGrainGenerator.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/FilmGrainKernelImpl.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/abi/kernels/grain/FilmGrainResampler.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"
#include "state/State.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;

// The default grain settings with a canvas of twice the 8 × 8 frames' size.
State small_canvas() {
  State state;
  state.grain_options.canvas_size = {16.0f, 16.0f};
  return state;
}

void film_grain(const BindingContext& gpu) {
  FilmGrainKernel(gpu.queue(), small_canvas(), gpu.texture(8, 8), gpu.target(8, 8), true).process();
}

void film_grain_8bit(const BindingContext& gpu) {
  const auto grain = gpu.target(16, 16, TextureDesc::rgba8);
  FilmGrainGenerator::Options options = grain_generator_options(small_canvas().grain_options);
  options.is_8bit = true;
  FilmGrainGenerator(gpu.queue(), options, gpu.texture(8, 8), grain, true).process();
  const auto frame = gpu.target(8, 8);
  impl::FilmGrainKernelImpl(gpu.queue(), small_canvas(), true, gpu.texture(8, 8), frame, grain, true).process();
}

}  // namespace

BindingCases grain_binding_cases() {
  return {
      {abi::film_grain_generator::name, film_grain},
      {abi::film_grain_generator::name_8bit, film_grain_8bit},
      {abi::film_grain_resampler::name, film_grain},
      {abi::film_grain_resampler::name_8bit, film_grain_8bit},
      {abi::scan_grain::name,
       [](const BindingContext& gpu) {
         ScanGrainKernel(gpu.queue(), small_canvas(), gpu.texture(8, 8), gpu.target(8, 8), true).process();
       }},
  };
}

}  // namespace morvalen::test::bindings
