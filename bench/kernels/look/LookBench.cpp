// Each look stage and the gate weave at 1920x1080 RGBA16F against the pass kernel on the same
// frame, measured side by side in every iteration (counter x_pass: the stage's time over the
// pass's). Each stage runs with settings away from neutral, so that its full computation runs.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "filters/PassKernel.h"
#include "kernels/gate_weave/GateWeaveKernel.h"
#include "kernels/look/ColorHeadKernel.h"
#include "kernels/look/FilmCompression.h"
#include "kernels/look/FilmExpandKernel.h"
#include "kernels/look/FilmSaturationKernel.h"
#include "kernels/look/OutputBlendKernel.h"
#include "kernels/look/SourceBoost.h"
#include "kernels/look/VignetteKernel.h"
#include "kernels/look/WBKernel.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

// Every row in this file uses this one 1920×1080 size, and the pass reference is built at the same
// size, so the x_pass ratios of different rows can be compared with each other.
constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;

// Builds a detailed source, a blank destination and a default State that `settings` edits. It then
// builds the pass and the stage K, and times the two together. Any K used here must take the
// constructor arguments (queue, state, source, destination, true, "").
template <typename K>
void BM_Stage(benchmark::State& bench_state, const std::function<void(State&)>& settings) {
  const bench::BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height);
  const auto destination = bench::blank_frame(queue.get(), width, height);
  State state;
  // The settings are applied before K is constructed, because the stage receives the state in its
  // constructor.
  settings(state);
  // The pass writes into a blank frame of its own, so it shares only the source with the stage and
  // never writes to the stage's destination.
  PassKernel pass(queue.get(), source, bench::blank_frame(queue.get(), width, height), true);
  K kernel(queue.get(), state, source, destination, true, "");
  bench::measure_against_pass(bench_state, pass, kernel);
}

// The output blend takes two input frames before its destination, so it is built here by hand
// rather than through BM_Stage.
void BM_OutputBlend(benchmark::State& bench_state) {
  const bench::BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height);
  State state;
  state.output.opacity.value = 50.0f;
  PassKernel pass(queue.get(), source, bench::blank_frame(queue.get(), width, height), true);
  // A second, freshly made detailed frame is passed first and `source` second. The pass reads only
  // `source`.
  OutputBlendKernel kernel(queue.get(), state, bench::detailed_frame(queue.get(), width, height), source,
                           bench::blank_frame(queue.get(), width, height), true, "");
  bench::measure_against_pass(bench_state, pass, kernel);
}

void BM_WhiteBalance(benchmark::State& b) {
  BM_Stage<WBKernel>(b, [](State& s) {
    s.input.wb.temperature.value = 40.0f;
    s.input.wb.tint.value = 20.0f;
  });
}

// Runs with the default State, since the settings lambda is empty; BM_FilmCompression does the
// same.
void BM_Vignette(benchmark::State& b) {
  BM_Stage<VignetteKernel>(b, [](State&) {});
}

void BM_ColorHeadLights(benchmark::State& b) {
  BM_Stage<ColorHeadKernel>(b, [](State& s) {
    s.print_options.color_head.cyan.value = 10.0f;
    s.print_options.color_head.yellow.value = -5.0f;
  });
}

// The same stage as the row above, with toning switched on as well, so the toning path gets a row
// of its own.
void BM_ColorHeadToning(benchmark::State& b) {
  BM_Stage<ColorHeadKernel>(b, [](State& s) {
    s.print_options.color_head.cyan.value = 10.0f;
    s.print_options.toning.enabled = true;
    s.print_options.toning.shadows.value = 40.0f;
    s.print_options.toning.highlights.value = -30.0f;
  });
}

void BM_FilmExpand(benchmark::State& b) {
  BM_Stage<FilmExpandKernel>(b, [](State& s) {
    s.expand.blacks.value = 5.0f;
    s.expand.whites.value = 95.0f;
  });
}

void BM_FilmSaturation(benchmark::State& b) {
  BM_Stage<FilmSaturationKernel>(b, [](State& s) { s.print_options.saturation.value = 60.0f; });
}

void BM_SourceBoostExposure(benchmark::State& b) {
  BM_Stage<SourceBoost>(b, [](State& s) { s.input.camera.exposure.compensation = 0.5f; });
}

// The same exposure as BM_SourceBoostExposure, with the developer enabled on top, so the
// difference between the two rows is the developer's cost.
void BM_SourceBoostDeveloper(benchmark::State& b) {
  BM_Stage<SourceBoost>(b, [](State& s) {
    s.input.camera.exposure.compensation = 0.5f;
    s.input.developer.enabled = true;
    s.input.developer.contrast.value = 30.0f;
    s.input.developer.color_contrast.value = 60.0f;
    s.input.developer.color_boost.value = 20.0f;
  });
}

void BM_FilmCompression(benchmark::State& b) {
  BM_Stage<FilmCompression>(b, [](State&) {});
}

// These weave values match the "gate_weave_projector" case of the look probe.
void BM_GateWeave(benchmark::State& b) {
  BM_Stage<GateWeaveKernel>(b, [](State& s) {
    s.gate_weave.scale = 0.95f;
    s.gate_weave.translate_x = 0.002f;
    s.gate_weave.translate_y = -0.0015f;
    s.gate_weave.angle = 0.005f;
  });
}

// With UseManualTime, each iteration's reported time is the one measure_against_pass sets, not the
// wall-clock time of the loop body.
BENCHMARK(BM_WhiteBalance)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vignette)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorHeadLights)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorHeadToning)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmExpand)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmSaturation)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceBoostExposure)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceBoostDeveloper)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmCompression)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputBlend)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GateWeave)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
