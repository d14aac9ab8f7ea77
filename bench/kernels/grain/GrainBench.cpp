// Film grain and scan grain at their default settings on a 1080p RGBA16F frame (and a 2160p one),
// each against the pass kernel on the same frame measured in the same iterations (counter x_pass:
// the stage's time over the pass's), and the parts of each stage alone on the 1080p frame: the
// softening, the grain generation at the canvas's resolution (5511 × 3100 for the default
// canvas, whatever the frame) and the grain's resampling onto the frame. The grain engines are
// seeded, so every run draws the same grain.
#include <benchmark/benchmark.h>

#include <memory>

#include "filters/ChannelsDesc.h"
#include "filters/FastBlur.h"
#include "filters/OpticalResolution.h"
#include "gpu/TextureHolder.h"
#include "kernels/grain/FilmGrainGenerator.h"
#include "kernels/grain/FilmGrainKernel.h"
#include "kernels/grain/FilmGrainKernelImpl.h"
#include "kernels/grain/GrainRandom.h"
#include "kernels/grain/ScanGrainKernel.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;

// A frame (1080p unless said) with the default render state, the grain engines seeded afresh.
struct Frame : bench::PassFrame {
  explicit Frame(const void* queue, std::size_t width = 1920, std::size_t height = 1080)
      : PassFrame(queue, width, height) {
    film_grain_random().seed(1);
    scan_grain_random().seed(1);
  }

  State state;
};

void BM_FilmGrain(benchmark::State& state, std::size_t width, std::size_t height) {
  const BenchQueue queue;
  Frame frame(queue.get(), width, height);
  FilmGrainKernel grain(queue.get(), frame.state, frame.source, frame.destination, true);
  const TextureDesc texture = grain.make_grain_desc();
  state.counters["grain_texels"] = static_cast<double>(texture.width * texture.height);
  state.counters["radius"] = grain.get_resolution_radius();
  bench::measure_against_pass(state, frame.pass, grain);
}

void BM_ScanGrain(benchmark::State& state, std::size_t width, std::size_t height) {
  const BenchQueue queue;
  Frame frame(queue.get(), width, height);
  ScanGrainKernel grain(queue.get(), frame.state, frame.source, frame.destination, true);
  state.counters["radius"] = grain.get_resolution_radius();
  bench::measure_against_pass(state, frame.pass, grain);
}

// The softening of either stage: the optical-resolution softening at the stage's radius.
void BM_Softening(benchmark::State& state, bool scan) {
  const BenchQueue queue;
  Frame frame(queue.get());
  const float radius =
      scan ? ScanGrainKernel(queue.get(), frame.state, frame.source, frame.destination, true).get_resolution_radius()
           : FilmGrainKernel(queue.get(), frame.state, frame.source, frame.destination, true).get_resolution_radius();
  OpticalResolution softening(queue.get(), frame.source, frame.destination, radius, ChannelsDesc::Transform{},
                              MVLN_EdgeMode_Clamp, true);
  state.counters["radius"] = radius;
  bench::measure_against_pass(state, frame.pass, softening);
}

void BM_FilmGrainGeneration(benchmark::State& state) {
  const BenchQueue queue;
  Frame frame(queue.get());
  const FilmGrainKernel grain(queue.get(), frame.state, frame.source, frame.destination, true);
  FilmGrainGenerator generator(queue.get(), grain.get_options(), frame.source, grain.make_grain_texture(), true);
  bench::measure_against_pass(state, frame.pass, generator);
}

void BM_FilmGrainResampling(benchmark::State& state) {
  const BenchQueue queue;
  Frame frame(queue.get());
  const FilmGrainKernel grain(queue.get(), frame.state, frame.source, frame.destination, true);
  const auto texture = grain.make_grain_texture();
  FilmGrainGenerator(queue.get(), grain.get_options(), frame.source, texture, true).process();
  impl::FilmGrainKernelImpl resampler(queue.get(), frame.state, false, frame.source, frame.destination, texture, true);
  bench::measure_against_pass(state, frame.pass, resampler);
}

// The scan grain's own function over the frame, with the default stage's arguments.
void BM_ScanGrainFunction(benchmark::State& state) {
  namespace scan = shaders::abi::scan_grain;
  const BenchQueue queue;
  Frame frame(queue.get());
  Kernel grain(queue.get(), scan::name, frame.destination, frame.destination, true, "");
  grain.setup_block = [](CommandEncoder& encoder) {
    encoder.set(2.4f, scan::grain_size);
    encoder.set(0.1704f, scan::amount);
    encoder.set(0.57f, scan::shadows);
    encoder.set(0.7775f, scan::midtones);
    encoder.set(0.57f, scan::highlights);
    encoder.set(1.6f, scan::cluster_size);
    encoder.set(1, scan::option_b);
    encoder.set(0.5f, scan::color);
    encoder.set(1.0f, scan::rotation);
    encoder.set(0.25f, scan::seed);
    return CommandEncoder::Size{};
  };
  frame.pass.process();
  bench::measure_against_pass(state, frame.pass, grain);
}

BENCHMARK_CAPTURE(BM_FilmGrain, hd, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanGrain, hd, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Softening, film, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Softening, scan, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmGrainGeneration)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmGrainResampling)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanGrainFunction)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same grain texture over a frame of four times the pixels.
BENCHMARK_CAPTURE(BM_FilmGrain, uhd, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanGrain, uhd, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
