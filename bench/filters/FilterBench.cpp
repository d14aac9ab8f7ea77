// The basic kernels against the pass kernel on the same frame, measured side by side in every
// iteration. Counter x_pass: the kernel's time over the pass kernel's.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/GpuFrames.h"
#include "filters/BlendKernel.h"
#include "filters/MorphKernel.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"

namespace morvalen {
namespace {

using bench::BenchQueue;
using bench::blank_frame;
using bench::detailed_frame;

// Runs `kernel` and a pass of `source` into a texture of its size in every iteration.
void measure(benchmark::State& state, const void* queue, const std::shared_ptr<TextureHolder>& source, Kernel& kernel) {
  PassKernel pass(queue, source, blank_frame(queue, source->get_width(), source->get_height()), true);
  bench::measure_against_pass(state, pass, kernel);
}

void BM_BilinearDownscale(benchmark::State& state) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 3840, 2160);
  ResampleKernel kernel(queue.get(), source, blank_frame(queue.get(), 1920, 1080), ResampleKernel::bilinear, true);
  measure(state, queue.get(), source, kernel);
}

void BM_Dilate5Iterations(benchmark::State& state) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 1920, 1080);
  DilateKernel kernel(queue.get(), source, blank_frame(queue.get(), 1920, 1080), 3, 5, true);
  measure(state, queue.get(), source, kernel);
}

void BM_Blend(benchmark::State& state) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 1920, 1080);
  BlendKernel kernel(queue.get(), source, blank_frame(queue.get(), 1920, 1080), detailed_frame(queue.get(), 1920, 1080),
                     nullptr, 0.5f, BlendKernel::normal, ResampleKernel::bilinear, true);
  measure(state, queue.get(), source, kernel);
}

BENCHMARK(BM_BilinearDownscale)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dilate5Iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blend)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
