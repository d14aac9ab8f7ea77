// The colour stages on a 1080p frame, each against a baseline of the same run:
// - BM_LutApply: a 33³ or 65³ 3D LUT applied to an RGBA32F or RGBA16F frame (the print
//   function at full strength, one tetrahedral look-up per texel); counter x_all_core_copy is
//   its time over an all-core memcpy of the same frame (target: within 5).
// - BM_PrintStage: the print stage as the render road runs it for one frame (construction with
//   its two identities, the bake of update_state, the bake of the first process, the LUT
//   application) on RGBA16F; counters x_pass and x_all_core_copy over the pass kernel and the
//   all-core copy of the same frame.
// - BM_StreamTransform: the input transform of a gamma space (and of a space with matrices and
//   a log curve) on RGBA16F; counter x_pass (target: within 2), and x_all_core_copy.
// Every baseline runs in the same iterations as the stage, in a shuffled order (bench::measure).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/color/StreamSpaces.h"
#include "color/lut/CLutIdentity.h"
#include "color/print/FilmPrintKernel.h"
#include "color/stream/StreamTransform.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/runtime/Half.h"
#include "state/State.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;

std::shared_ptr<TextureHolder> frame_of(const void* queue, TextureDesc::PixelFormat format, bool detailed) {
  const auto half = detailed ? bench::detailed_frame(queue, width, height) : bench::blank_frame(queue, width, height);
  if (format == TextureDesc::rgba16float) return half;
  TextureDesc desc = half->get_desc();
  desc.pixel_format = format;
  const auto frame = desc.make(queue);
  Kernel(queue, "kernel_morvalen_pass", half, frame, true, "").process();
  return frame;
}

void BM_LutApply(benchmark::State& state, std::uint32_t points, TextureDesc::PixelFormat format) {
  const BenchQueue queue;
  const auto source = frame_of(queue.get(), format, true);
  const auto destination = frame_of(queue.get(), format, false);
  const CLut3DIdentity lut(queue.get(), points, true, "");
  Kernel apply(queue.get(), shaders::abi::film_print::name, source, destination, true, "");
  // Every argument the function takes is bound (the print settings at their defaults, under which
  // nothing in the frame lies past the lattice): a dispatch that misses one fails and writes
  // nothing, which would time an empty command.
  const states::Print print = State{}.print_options;
  apply.setup_block = [&lut, &print](CommandEncoder& encoder) {
    namespace abi = shaders::abi::film_print;
    encoder.set(lut.get_texture(), abi::lut);
    encoder.set(1.0f, abi::strength);
    encoder.set(print.exposure, abi::exposure);
    encoder.set(print.print_film_emulation, abi::print_film_emulation);
    encoder.set(print.tonal_contrast.get_normalized_value(), abi::tonal_contrast);
    encoder.set(print.print_density, abi::print_density);
    encoder.set(print.color_density.get_normalized_value(), abi::color_density);
    encoder.set(static_cast<int>(print.print_model), abi::print_model);
    return CommandEncoder::Size{};
  };
  apply.process();
  if (!(bench::largest_difference(*destination, *source) < 1e-3f)) {
    state.SkipWithError("the LUT function did not write the identity's result");
    return;
  }
  const bench::Baseline baselines[] = {{"x_all_core_copy", [&] { bench::all_core_copy(*destination, *source); }}};
  bench::measure(
      state, [&] { apply.process(); }, baselines);
}

// The print stage's own kernel, rebuilt every frame as the render road builds it.
class PrintStageRun : public Kernel {
public:
  PrintStageRun(const void* queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination)
      : Kernel(queue, "kernel_morvalen_pass", source, destination, true, ""),
        source_(std::move(source)),
        destination_(std::move(destination)) {
    state_.print_options.exposure = 0.25f;
    state_.print_options.print_film_emulation = true;
  }
  void process() override {
    FilmPrintKernel print(get_command_queue(), state_, nullptr, nullptr, true, "");
    print.update_state(state_);
    print.process(source_, destination_);
  }

private:
  State state_;
  std::shared_ptr<TextureHolder> source_;
  std::shared_ptr<TextureHolder> destination_;
};

void BM_PrintStage(benchmark::State& state) {
  const BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height);
  const auto destination = bench::blank_frame(queue.get(), width, height);
  Kernel pass(queue.get(), "kernel_morvalen_pass", source, destination, true, "");
  PrintStageRun print(queue.get(), source, destination);
  bench::measure_against_pass(state, pass, print);
}

void BM_StreamTransform(benchmark::State& state, const _MVLN_StreamSpace_& space) {
  const BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height);
  const auto destination = bench::blank_frame(queue.get(), width, height);
  Kernel pass(queue.get(), "kernel_morvalen_pass", source, destination, true, "");
  StreamTransform transform(queue.get(), source, destination, space, MVLN_TransformDirection_Input, 1.0f, true, "");
  bench::measure_against_pass(state, pass, transform);
}

BENCHMARK_CAPTURE(BM_LutApply, lut33_rgba32f, 33, TextureDesc::rgba32float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LutApply, lut65_rgba32f, 65, TextureDesc::rgba32float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LutApply, lut33_rgba16f, 33, TextureDesc::rgba16float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LutApply, lut65_rgba16f, 65, TextureDesc::rgba16float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintStage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamTransform, display_gamma, bench::display_gamma())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamTransform, log_and_matrices, bench::log_with_matrices())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
