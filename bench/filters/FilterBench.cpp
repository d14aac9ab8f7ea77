// The basic kernels on RGBA16F frames, each against a copy that moves the same bytes, measured
// side by side in every iteration (bench::measure):
// - the bilinear and bicubic 2160p → 1080p reductions against an all-core copy of as many bytes
//   as they read and write in all (x_copy_of_moved_bytes);
// - blend (a full-size overlay, no mask) against the all-core copy of its frame and the pass
//   kernel (x_all_core_copy, x_pass), at 1080p and 2160p;
// - one dilation or erosion pass (the function alone, along a row or across rows) against the
//   all-core copy of its frame, and five dilation iterations of the kernel (ten passes)
//   against ten such copies (x_all_core_copy_per_pass).
#include <benchmark/benchmark.h>

#include <memory>

#include "filters/BlendKernel.h"
#include "filters/MorphKernel.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"
#include "shaders/abi/filters/Morphology.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;
using bench::blank_frame;
using bench::detailed_frame;

constexpr std::size_t rgba16f_bytes = 8;

void BM_Downscale(benchmark::State& state, ResampleKernel::Mode mode) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 3840, 2160);
  const auto destination = blank_frame(queue.get(), 1920, 1080);
  ResampleKernel kernel(queue.get(), source, destination, mode, true);
  const bench::CopyBlocks copy(3840 * 2160 * rgba16f_bytes, 1920 * 1080 * rgba16f_bytes);
  const bench::Baseline baselines[] = {{"x_copy_of_moved_bytes", [&] { copy(); }}};
  bench::measure(
      state, [&] { kernel.process(); }, baselines);
}

void BM_Blend(benchmark::State& state, std::size_t width, std::size_t height) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), width, height);
  const auto destination = blank_frame(queue.get(), width, height);
  BlendKernel kernel(queue.get(), source, destination, detailed_frame(queue.get(), width, height), nullptr, 0.5f,
                     BlendKernel::normal, ResampleKernel::bilinear, true);
  PassKernel pass(queue.get(), source, destination, true);
  bench::measure_against_pass(state, pass, kernel);
}

void BM_MorphologyPass(benchmark::State& state, const char* function, math::int2 direction, int size) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 1920, 1080);
  const auto destination = blank_frame(queue.get(), 1920, 1080);
  Kernel kernel(queue.get(), function, source, destination, true, "");
  kernel.setup_block = [=](CommandEncoder& encoder) {
    encoder.set(size, shaders::abi::morphology::size);
    encoder.set(direction, shaders::abi::morphology::direction);
    return CommandEncoder::Size{};
  };
  const bench::Baseline baselines[] = {{"x_all_core_copy", [&] { bench::all_core_copy(*destination, *source); }}};
  bench::measure(
      state, [&] { kernel.process(); }, baselines);
}

void BM_Dilate5Iterations(benchmark::State& state) {
  const BenchQueue queue;
  const auto source = detailed_frame(queue.get(), 1920, 1080);
  const auto destination = blank_frame(queue.get(), 1920, 1080);
  DilateKernel kernel(queue.get(), source, destination, 3, 5, true);
  const auto ten_copies = [&] {
    for (int i = 0; i < 10; ++i) bench::all_core_copy(*destination, *source);
  };
  const bench::Baseline baselines[] = {{"x_all_core_copy_per_pass", ten_copies}};
  bench::measure(
      state, [&] { kernel.process(); }, baselines);
}

BENCHMARK_CAPTURE(BM_Downscale, bilinear_2160p_to_1080p, ResampleKernel::bilinear)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Downscale, bicubic_2160p_to_1080p, ResampleKernel::bicubic)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Blend, 1080p, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Blend, 2160p, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MorphologyPass, dilate_along_rows_3, shaders::abi::morphology::dilate_name, math::int2{1, 0}, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MorphologyPass, dilate_across_rows_3, shaders::abi::morphology::dilate_name, math::int2{0, 1}, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MorphologyPass, erode_along_rows_20, shaders::abi::morphology::erode_name, math::int2{1, 0}, 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MorphologyPass, erode_across_rows_20, shaders::abi::morphology::erode_name, math::int2{0, 1}, 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dilate5Iterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
