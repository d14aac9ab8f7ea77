// One frame on the render road: the frame filter built from the state (its chains switched by
// update_state), run from the source into the destination and destroyed, against the pass kernel
// on the same frame, measured side by side in every iteration (counter x_pass: the frame's time
// over the pass's). At 1920x1080 and 3840x2160 in RGBA16F and RGBA32F: the suite's default look
// with both effects on, and every stage on with its default settings. Then, at 1080p RGBA16F,
// each stage alone and the empty chain (two frame copies), from which each stage's own time
// follows: its frame's time less the empty chain's plus one pass.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "bench/support/GpuFrames.h"
#include "damage/PatchRandom.h"
#include "filters/PassKernel.h"
#include "kernels/grain/GrainRandom.h"
#include "processor/Film.h"
#include "state/State.h"
#include "tests/support/PipelineStates.h"

namespace morvalen {
namespace {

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

void add(const std::string& name, const State& state, const Size& size, const Format& format) {
  benchmark::RegisterBenchmark(
      name.c_str(), [state, size, format](benchmark::State& b) { BM_Frame(b, state, size.width, size.height, format.format); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  for (const Size& size : sizes) {
    for (const Format& format : formats) {
      const std::string suffix = std::string("/") + size.name + "/" + format.name;
      add("BM_DefaultLook" + suffix, test::suite_default_state(), size, format);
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
