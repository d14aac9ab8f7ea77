// One frame on the render road: the frame filter built from the state (its chains switched by
// update_state), run from the source into the destination and destroyed, against the pass kernel
// on the same frame, measured side by side in every iteration (counter x_pass: the frame's time
// over the pass's). At 1920x1080 and 3840x2160 in RGBA16F and RGBA32F: the default look, and
// every stage on with its default settings. The default look is the state the plug-in renders at
// its second frame with every parameter at its default, as the host's driver asks it: the
// suite's default state, the film undula's and the gate weave's default presets, modulated by the
// state processor (print exposure, contrast and colour flickering, the frame moved, turned and
// zoomed). Beside it, as a labelled baseline only, the same state before the state processor,
// in which the weave copies the frame. Then, at 1080p RGBA16F, each stage alone and the empty
// chain (two frame copies), from which each stage's own time follows: its frame's time less the
// empty chain's plus one pass. Last, the share of each stage in a frame of the default look and
// in one with every stage on, at 1080p RGBA16F: the chains' stages run one by one as the frame
// filter runs them, each timed (counters: the stage's share of the frame, and of the set-up that
// builds the chains and bakes their LUTs).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/posix/Bundle.h"
#include "damage/PatchRandom.h"
#include "filters/PassKernel.h"
#include "fxplug/effects/PluginState.h"
#include "host/Driver.h"
#include "kernels/grain/GrainRandom.h"
#include "processor/Base.h"
#include "processor/Film.h"
#include "processor/Post.h"
#include "state/State.h"
#include "support/ChainTesting.h"
#include "support/GpuFrames.h"
#include "support/PipelineStates.h"
#include "support/Timing.h"

namespace morvalen {
namespace {

// The state the plug-in renders for the second frame of a clip with every parameter at its
// default, read through the host's driver.
State rendered_default_state() {
  posix::set_plugin_bundle_path(MORVALEN_BENCH_BUNDLE_DIR);
  host::Driver driver;
  driver.plugin_state(fxplug::sdk::make_time(0, 24));
  const auto blob = driver.plugin_state(fxplug::sdk::make_time(1, 24));
  if (!blob) throw std::runtime_error("the plug-in gave no state: " + blob.error().localized_description());
  // As the render road reads it: over the suite's default state, under the suite's mask.
  fxplug::PluginState state;
  static_cast<State&>(state) = test::masked_default_state();
  state.read_from_buffer(blob->get());
  test::apply_suite_include_mask(state);
  if (state.gate_weave.scale == 1.0f && state.gate_weave.translate_x == 0.0f && state.gate_weave.angle == 0.0f) {
    throw std::runtime_error("the default look's weave does not move: are the bundle's preset lists in " +
                             std::string(MORVALEN_BENCH_BUNDLE_DIR) + "?");
  }
  return state;
}

const State& default_look() {
  static const State state = rendered_default_state();
  return state;
}

void BM_Frame(benchmark::State& bench_state, const State& state, std::size_t width, std::size_t height,
              TextureDesc::PixelFormat format) {
  film_grain_random().seed(1);
  scan_grain_random().seed(2);
  impl::PatchRandom::instance().inject_seed(3);
  const bench::BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height, format);
  const auto destination = bench::blank_frame(queue.get(), width, height, format);
  PassKernel pass(queue.get(), source, bench::blank_frame(queue.get(), width, height, format), true);
  bench::measure_against_pass(bench_state, pass, [&] {
    processor::Film film(queue.get(), state, false, source, destination, processor::OverlaySettings{}, true, "");
    film.process(false);
  });
  impl::PatchRandom::instance().inject_seed(std::nullopt);
}

// Runs the enabled stages of `chain` as the frame filter runs a sub-filter in place: the first
// reads `source`, every stage writes `target`. Adds each stage's time to its counter.
void run_timed(const Filter& chain, const test::NamedStages& stages, const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& target, std::map<std::string, double>& times) {
  std::shared_ptr<TextureHolder> input = source;
  for (int i = 0;; ++i) {
    const auto item = chain.get_item_at(i);
    if (!item) break;
    if (!chain.is_enable(i)) continue;
    times[test::stage_name(stages, *item)] += bench::seconds_of([&] { (*item)->process(input, target); });
    input = target;
  }
}

void BM_StageShares(benchmark::State& bench_state, const State& state) {
  film_grain_random().seed(1);
  scan_grain_random().seed(2);
  impl::PatchRandom::instance().inject_seed(3);
  const bench::BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), 1920, 1080);
  const auto destination = bench::blank_frame(queue.get(), 1920, 1080);
  // One frame first, as the other benchmarks warm up: caches filled, pipelines made.
  processor::Film(queue.get(), state, false, source, destination, processor::OverlaySettings{}, true, "")
      .process(false);
  std::map<std::string, double> times;
  for (auto _ : bench_state) {
    std::shared_ptr<processor::Film> film;
    times["set-up"] += bench::seconds_of([&] {
      film = std::make_shared<processor::Film>(queue.get(), state, false, source, destination,
                                               processor::OverlaySettings{}, true, "");
    });
    TextureDesc desc = destination->get_desc();
    desc.mem_flags = MemoryDesc::device_private;
    const auto working = desc.make(queue.get());
    run_timed(*film->get_base(), test::stages_of(*film->get_base()), source, working, times);
    run_timed(*film->get_post(), test::stages_of(*film->get_post()), working, destination, times);
  }
  double total = 0;
  for (const auto& [name, seconds] : times) total += seconds;
  for (const auto& [name, seconds] : times) bench_state.counters[name] = seconds / total;
  bench_state.counters["frame_ms"] = total * 1000.0 / static_cast<double>(bench_state.iterations());
  impl::PatchRandom::instance().inject_seed(std::nullopt);
}

void BM_StageSharesDefaultLook(benchmark::State& bench_state) { BM_StageShares(bench_state, default_look()); }

BENCHMARK(BM_StageSharesDefaultLook)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_StageShares, every_stage, test::every_stage_state())->Unit(benchmark::kMillisecond)->Iterations(3);

struct Size {
  const char* name;
  std::size_t width, height;
};

struct Format {
  const char* name;
  TextureDesc::PixelFormat format;
};

constexpr Size sizes[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}};
constexpr Format formats[] = {{"16F", TextureDesc::rgba16float}, {"32F", TextureDesc::rgba32float}};

// `state` is asked when the benchmark runs, not when it is registered.
void add(const std::string& name, const std::function<State()>& state, const Size& size, const Format& format) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [state, size, format](benchmark::State& b) {
                                 BM_Frame(b, state(), size.width, size.height, format.format);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void add(const std::string& name, const State& state, const Size& size, const Format& format) {
  add(name, [state] { return state; }, size, format);
}

const bool registered = [] {
  for (const Size& size : sizes) {
    for (const Format& format : formats) {
      const std::string suffix = std::string("/") + size.name + "/" + format.name;
      add("BM_DefaultLook" + suffix, [] { return default_look(); }, size, format);
      add("BM_DefaultLookStillWeave_baseline" + suffix, test::suite_default_state(), size, format);
      add("BM_EveryStage" + suffix, test::every_stage_state(), size, format);
    }
  }
  State empty;
  test::include_nothing(empty);
  add("BM_EmptyChain/1080p/16F", empty, sizes[0], formats[0]);
  for (const test::StageState& row : test::one_stage_states()) {
    add("BM_StageAlone/" + row.name + "/1080p/16F", row.alone(), sizes[0], formats[0]);
  }
  return true;
}();

}  // namespace
}  // namespace morvalen
