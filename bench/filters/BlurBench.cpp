// The blurs on an RGBA16F frame at 1080p (within the last-level cache) and 2160p (beyond it),
// each against the all-core copy of the same frame and the pass kernel on it, measured side by
// side in every iteration (bench::measure). Counters x_all_core_copy and x_pass: the blur's time
// over each. Gaussian blurs use the one-radius form (three channels blurred, alpha from the
// source); a blur's cost should follow its taps after the radius rules, not the raw radius.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "filters/FastBlur.h"
#include "filters/GaussianBlur.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;

void BM_GaussianBlur(benchmark::State& state, float radius, std::size_t width, std::size_t height) {
  const BenchQueue queue;
  bench::PassFrame frame(queue.get(), width, height);
  GaussianBlur blur(queue.get(), frame.source, frame.destination, radius, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  std::vector<float> weights;
  const float scale = GaussianBlur::weight_function(0, weights, blur.get_options().user_data);
  state.counters["taps"] = static_cast<double>(weights.size());
  state.counters["plane_scale"] = scale;
  bench::measure_against_pass(state, frame.pass, blur);
}

void BM_FastBlur(benchmark::State& state, float radius, std::size_t width, std::size_t height) {
  const BenchQueue queue;
  bench::PassFrame frame(queue.get(), width, height);
  FastBlur blur(queue.get(), frame.source, frame.destination, radius, true);
  state.counters["samples"] = blur.get_options().count;
  state.counters["downscale"] = blur.get_options().downscale;
  bench::measure_against_pass(state, frame.pass, blur);
}

BENCHMARK_CAPTURE(BM_GaussianBlur, radius_10_1080p, 10.0f, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, radius_40_1080p, 40.0f, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_40_1080p, 40.0f, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_200_1080p, 200.0f, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, radius_10_2160p, 10.0f, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, radius_40_2160p, 40.0f, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_40_2160p, 40.0f, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_200_2160p, 200.0f, 3840, 2160)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
