// The optical stages of the look (halation, bloom, the two mixed, chromatic-aberration reduction)
// with the default settings of each, on an RGBA16F frame, each against the pass kernel on the
// same frame measured in the same iterations. Counter x_pass: the stage's time over the pass's.
// The 4K rows show that the stages' work follows their working size (basic size), not the frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "filters/PassKernel.h"
#include "kernels/bloom/FilmBloomKernel.h"
#include "kernels/ca_reduction/CAReductionKernel.h"
#include "kernels/halation/HalationKernel.h"
#include "kernels/mixer/HalationBloomMixer.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;

// A frame, the texture a stage writes, and the pass of the frame into that texture.
struct Frame {
  Frame(const void* queue, std::size_t width, std::size_t height)
      : source(bench::detailed_frame(queue, width, height)),
        destination(bench::blank_frame(queue, width, height)),
        pass(queue, source, destination, true) {}

  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  PassKernel pass;
};

// The default state with both effects of the mixer switched on.
State both_enabled() {
  State state;
  state.halation_options.enabled = true;
  state.bloom_options.enabled = true;
  return state;
}

template <typename Stage>
void run_stage(benchmark::State& state, const State& render_state) {
  const BenchQueue queue;
  Frame frame(queue.get(), static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  Stage stage(queue.get(), render_state, frame.source, frame.destination, true, "");
  bench::measure_against_pass(state, frame.pass, stage);
}

void BM_Halation(benchmark::State& state) { run_stage<HalationKernel>(state, State()); }
void BM_Bloom(benchmark::State& state) { run_stage<FilmBloomKernel>(state, State()); }
void BM_MixerWithBoth(benchmark::State& state) { run_stage<HalationBloomMixer>(state, both_enabled()); }
void BM_CAReduction(benchmark::State& state) { run_stage<CAReductionKernel>(state, State()); }

// 1080p and 4K frames.
void frames(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({1920, 1080})->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Halation)->Apply(frames);
BENCHMARK(BM_Bloom)->Apply(frames);
BENCHMARK(BM_MixerWithBoth)->Apply(frames);
BENCHMARK(BM_CAReduction)->Apply(frames);

}  // namespace
}  // namespace morvalen
