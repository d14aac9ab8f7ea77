// One call of the state processor, as the plug-in makes it for every frame the host asks for: a
// copy of the state read from the parameters, then `process` on it, against the copy alone in the
// same iteration (counter x_copy: copy and process over the copy). The iteration time is the
// copy and the call together.
#include <benchmark/benchmark.h>

#include <optional>

#include "processor/StateProcessor.h"
#include "support/Timing.h"

namespace morvalen {
namespace {

void BM_Process(benchmark::State& bench_state, bool damage) {
  State parameters;
  parameters.film_undula.enabled = true;
  parameters.gate_weave.enabled = true;
  parameters.print_options.color_head.enabled = true;
  parameters.film_damage.enabled = damage;
  parameters.film_damage.period = 3;
  StateProcessor processor;
  std::optional<State> frame;
  frame.emplace(parameters);
  processor.process(*frame);  // makes the curves
  double copy_total = 0;
  double process_total = 0;
  for (auto _ : bench_state) {
    copy_total += bench::seconds_of([&] { frame.emplace(parameters); });
    const double run = bench::seconds_of([&] {
      frame.emplace(parameters);
      processor.process(*frame);
    });
    process_total += run;
    bench_state.SetIterationTime(run);
    benchmark::DoNotOptimize(frame->gate_weave.translate_x);
  }
  bench_state.counters["x_copy"] = process_total / copy_total;
}

BENCHMARK_CAPTURE(BM_Process, undula_and_weave, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Process, undula_weave_and_damage, true)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvalen
