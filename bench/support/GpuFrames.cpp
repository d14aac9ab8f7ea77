#include "bench/support/GpuFrames.h"

#include <span>
#include <vector>

#include "bench/support/Timing.h"
#include "shaders/runtime/Half.h"

namespace morvalen::bench {

namespace {

TextureDesc rgba16f(std::size_t width, std::size_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = TextureDesc::rgba16float;
  return desc;
}

}  // namespace

std::shared_ptr<TextureHolder> detailed_frame(const void* queue, std::size_t width, std::size_t height) {
  std::vector<std::uint16_t> halves(width * height * 4);
  for (std::size_t i = 0; i < halves.size(); ++i) {
    halves[i] = shaders::float_to_half(static_cast<float>((i * 2654435761u) % 1000) / 1000.0f);
  }
  return TextureHolder::Make(queue, rgba16f(width, height), std::as_bytes(std::span(halves)));
}

std::shared_ptr<TextureHolder> blank_frame(const void* queue, std::size_t width, std::size_t height) {
  return TextureHolder::Make(queue, rgba16f(width, height));
}

PassFrame::PassFrame(const void* queue, std::size_t width, std::size_t height)
    : source(detailed_frame(queue, width, height)),
      destination(blank_frame(queue, width, height)),
      pass(queue, "kernel_morvalen_pass", source, destination, true, "") {}

void measure_against_pass(benchmark::State& state, Kernel& pass, Kernel& kernel) {
  pass.process();
  kernel.process();
  double pass_total = 0;
  double kernel_total = 0;
  for (auto _ : state) {
    pass_total += seconds_of([&] { pass.process(); });
    const double run = seconds_of([&] { kernel.process(); });
    kernel_total += run;
    state.SetIterationTime(run);
    benchmark::ClobberMemory();
  }
  state.counters["x_pass"] = kernel_total / pass_total;
}

}  // namespace morvalen::bench
