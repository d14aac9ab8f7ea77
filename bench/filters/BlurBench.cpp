// The blurs on a 1080p RGBA16F frame, each against the pass kernel on the same frame measured
// in the same iterations. Counter x_pass: the blur's time over the pass's. Gaussian blurs use
// the one-radius form (three channels blurred, alpha from the source); a blur's cost should
// follow its taps after the radius rules, not the raw radius.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/GpuFrames.h"
#include "filters/FastBlur.h"
#include "filters/GaussianBlur.h"

namespace morvalen {
namespace {

using bench::BenchQueue;

void BM_GaussianBlur(benchmark::State& state, float radius) {
  const BenchQueue queue;
  bench::PassFrame frame(queue.get(), 1920, 1080);
  GaussianBlur blur(queue.get(), frame.source, frame.destination, radius, {}, MVLN_EdgeMode_Clamp, 0.001f, true);
  std::vector<float> weights;
  const float scale = GaussianBlur::weight_function(0, weights, blur.get_options().user_data);
  state.counters["taps"] = static_cast<double>(weights.size());
  state.counters["plane_scale"] = scale;
  bench::measure_against_pass(state, frame.pass, blur);
}

void BM_FastBlur(benchmark::State& state, float radius) {
  const BenchQueue queue;
  bench::PassFrame frame(queue.get(), 1920, 1080);
  FastBlur blur(queue.get(), frame.source, frame.destination, radius, true);
  state.counters["samples"] = blur.get_options().count;
  state.counters["downscale"] = blur.get_options().downscale;
  bench::measure_against_pass(state, frame.pass, blur);
}

BENCHMARK_CAPTURE(BM_GaussianBlur, radius_10, 10.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GaussianBlur, radius_40, 40.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_40, 40.0f)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastBlur, radius_200, 200.0f)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
