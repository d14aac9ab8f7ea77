// The analysis monitors on a 1080p RGBA16F frame, each against one pass kernel over the same
// frame, measured side by side in every iteration (counter x_pass: the monitor's time over the
// pass's).
//   FalseColors        the three passes of the monitor with its scale on (bar, repaint, panel),
//                      with the legend images already fetched and sized for the frame;
//   FalseColorsFrame   the same as the post chain runs it each frame: a new kernel that fetches
//                      the legend images from the caches and resizes both to the frame first;
//   ClippingColors     the one pass of the clipping monitor.
#include <benchmark/benchmark.h>

#include <memory>

#include "filters/PassKernel.h"
#include "kernels/overlay/ClippingColorsKernel.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "support/GpuFrames.h"

namespace morvalen {
namespace {

using bench::BenchQueue;
using bench::blank_frame;
using bench::detailed_frame;

constexpr std::size_t width = 1920;
constexpr std::size_t height = 1080;

// One frame of the false-colour monitor as the post chain builds and runs it.
class FalseColorsFrame : public PassKernel {
public:
  using PassKernel::PassKernel;
  void process() override {
    FalseColorsKernel(get_command_queue(), nullptr, nullptr, true).process(get_source(), get_destination());
  }
};

// A detailed source frame, a destination and the pass kernel between them.
struct Frames {
  BenchQueue queue;
  std::shared_ptr<TextureHolder> source = detailed_frame(queue.get(), width, height);
  std::shared_ptr<TextureHolder> destination = blank_frame(queue.get(), width, height);
  PassKernel pass{queue.get(), source, destination, true};
};

void BM_FalseColors(benchmark::State& state) {
  Frames frames;
  FalseColorsKernel monitor(frames.queue.get(), frames.source, nullptr, true);
  monitor.set_destination(frames.destination);
  bench::measure_against_pass(state, frames.pass, monitor);
}

void BM_FalseColorsFrame(benchmark::State& state) {
  Frames frames;
  FalseColorsFrame monitor(frames.queue.get(), frames.source, frames.destination, true);
  bench::measure_against_pass(state, frames.pass, monitor);
}

void BM_ClippingColors(benchmark::State& state) {
  Frames frames;
  ClippingColorsKernel monitor(frames.queue.get(), {0.1f, 0.9f}, frames.source, frames.destination, true);
  bench::measure_against_pass(state, frames.pass, monitor);
}

BENCHMARK(BM_FalseColors)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FalseColorsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClippingColors)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
