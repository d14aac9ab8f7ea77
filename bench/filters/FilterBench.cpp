// The basic kernels against the pass kernel on the same frame, measured side by side in every
// iteration. Counter x_pass: the kernel's time over the pass kernel's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "filters/BlendKernel.h"
#include "filters/MorphKernel.h"
#include "filters/PassKernel.h"
#include "filters/ResampleKernel.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"

namespace morvalen {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(auto&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An RGBA16F frame of smooth values with some detail, so that no kernel meets only zeros.
std::shared_ptr<TextureHolder> frame(void const* queue, std::size_t width, std::size_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = TextureDesc::rgba16float;
  std::vector<float> texels(width * height * 4);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
  auto holder = TextureHolder::Make(queue, desc);
  desc.pixel_format = TextureDesc::rgba32float;
  const auto full = TextureHolder::Make(queue, desc, texels.data());
  PassKernel(queue, full, holder, true).process();
  return holder;
}

std::shared_ptr<TextureHolder> blank(void const* queue, std::size_t width, std::size_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = TextureDesc::rgba16float;
  return TextureHolder::Make(queue, desc);
}

// Runs `kernel` and a pass of `source` into a texture of its size in every iteration.
void measure(benchmark::State& state, void const* queue, std::shared_ptr<TextureHolder> const& source,
             Kernel& kernel) {
  PassKernel pass(queue, source, blank(queue, source->get_width(), source->get_height()), true);
  pass.process();
  kernel.process();  // warm: pages touched, pipelines made
  double kernel_total = 0;
  double pass_total = 0;
  for (auto _ : state) {
    pass_total += seconds_of([&] { pass.process(); });
    const double run = seconds_of([&] { kernel.process(); });
    kernel_total += run;
    state.SetIterationTime(run);
    benchmark::ClobberMemory();
  }
  state.counters["x_pass"] = kernel_total / pass_total;
}

void BM_BilinearDownscale(benchmark::State& state) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  const auto source = frame(queue.get(), 3840, 2160);
  ResampleKernel kernel(queue.get(), source, blank(queue.get(), 1920, 1080), ResampleKernel::bilinear, true);
  measure(state, queue.get(), source, kernel);
}

void BM_Dilate5Iterations(benchmark::State& state) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  const auto source = frame(queue.get(), 1920, 1080);
  DilateKernel kernel(queue.get(), source, blank(queue.get(), 1920, 1080), 3, 5, true);
  measure(state, queue.get(), source, kernel);
}

void BM_Blend(benchmark::State& state) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  const auto source = frame(queue.get(), 1920, 1080);
  BlendKernel kernel(queue.get(), source, blank(queue.get(), 1920, 1080), frame(queue.get(), 1920, 1080), nullptr,
                     0.5f, BlendKernel::normal, ResampleKernel::bilinear, true);
  measure(state, queue.get(), source, kernel);
}

BENCHMARK(BM_BilinearDownscale)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dilate5Iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blend)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
