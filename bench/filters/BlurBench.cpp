// The blurs on a 1080p RGBA16F frame, each against the pass kernel on the same frame measured
// in the same iterations. Counter x_pass: the blur's time over the pass's. Gaussian blurs use
// the one-radius form (three channels blurred, alpha from the source); a blur's cost should
// follow its taps after the radius rules, not the raw radius.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "filters/FastBlur.h"
#include "filters/GaussianBlur.h"
#include "filters/PassKernel.h"
#include "gpu/GpuDeviceCache.h"
#include "gpu/TextureHolder.h"
#include "shaders/Half.h"

namespace morvalen {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(auto&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Frame {
  explicit Frame(void const* queue) {
    TextureDesc desc;
    desc.width = 1920;
    desc.height = 1080;
    desc.pixel_format = TextureDesc::rgba16float;
    std::vector<std::uint16_t> halves(desc.width * desc.height * 4);
    for (std::size_t i = 0; i < halves.size(); ++i) {
      halves[i] = shaders::float_to_half(static_cast<float>((i * 2654435761u) % 1000) / 1000.0f);
    }
    source = TextureHolder::Make(queue, desc, std::as_bytes(std::span(halves)));
    destination = desc.make(queue);
    pass = std::make_shared<PassKernel>(queue, source, destination, true);
  }

  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  std::shared_ptr<PassKernel> pass;
};

void measure(benchmark::State& state, Frame const& frame, Kernel& blur) {
  frame.pass->process();  // warm: pages touched, pipelines made
  blur.process();
  double pass_total = 0;
  double blur_total = 0;
  for (auto _ : state) {
    pass_total += seconds_of([&] { frame.pass->process(); });
    const double blurred = seconds_of([&] { blur.process(); });
    blur_total += blurred;
    state.SetIterationTime(blurred);
  }
  state.counters["x_pass"] = blur_total / pass_total;
}

void BM_GaussianBlur(benchmark::State& state, float radius) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  const Frame frame(queue.get());
  GaussianBlur blur(queue.get(), frame.source, frame.destination, radius, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  std::vector<float> weights;
  const float scale = GaussianBlur::weight_function(0, weights, blur.get_options().user_data);
  state.counters["taps"] = static_cast<double>(weights.size());
  state.counters["plane_scale"] = scale;
  measure(state, frame, blur);
}

void BM_FastBlur(benchmark::State& state, float radius) {
  gpu_device_cache cache;
  const CommandQueueLease queue = cache.borrow_default_command_queue();
  const Frame frame(queue.get());
  FastBlur blur(queue.get(), frame.source, frame.destination, radius, true);
  state.counters["samples"] = blur.get_options().count;
  state.counters["downscale"] = blur.get_options().downscale;
  measure(state, frame, blur);
}

BENCHMARK_CAPTURE(BM_GaussianBlur, radius_10, 10.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, radius_40, 40.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_40, 40.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_200, 200.0f)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
