/*
 * Builds the frames, copies and timing loop the GPU benchmarks share. Detailed frames get a hashed
 * value per half, computed on the CPU and uploaded, while blank ones are only allocated. The pass
 * frame binds one of each to the pass kernel, which works because source and destination are
 * declared, and so initialised, before pass.
 */
#include "bench/support/GpuFrames.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "bench/support/Timing.h"
#include "mtl/Texture.h"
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
    // Each value is (i × 2654435761) mod 1000 over 1000, so it lies in [0, 0.999]: i = 1 gives
    // 0.761, i = 2 gives 0.522.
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

void all_core_copy(std::byte* target, const std::byte* source, std::size_t length) {
  constexpr std::size_t piece = 1 << 20;
  // Rounds the piece count up so a tail shorter than a piece is still copied: 2.5 MiB makes three
  // pieces, the last clipped to 0.5 MiB by the min below, and a length of 0 makes none.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (length + piece - 1) / piece),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      const std::size_t begin = range.begin() * piece;
                      const std::size_t end = std::min(length, range.end() * piece);
                      std::memcpy(target + begin, source + begin, end - begin);
                    });
}

void all_core_copy(TextureHolder& target, const TextureHolder& source) {
  const auto* from = static_cast<const mtl::Texture*>(source.get_memory());
  auto* to = static_cast<mtl::Texture*>(target.get_memory());
  // Copies only as many bytes as both textures hold.
  all_core_copy(to->gpu_contents(), from->gpu_contents(), std::min(from->allocated_size(), to->allocated_size()));
}

void measure_against_pass(benchmark::State& state, Kernel& pass, Kernel& kernel) {
  // One untimed run of each first, so the timed loop meets no first-use costs.
  pass.process();
  kernel.process();
  double pass_total = 0;
  double kernel_total = 0;
  for (auto _ : state) {
    pass_total += seconds_of([&] { pass.process(); });
    const double run = seconds_of([&] { kernel.process(); });
    kernel_total += run;
    // Only the kernel's run is reported as the iteration's time; the pass's runs feed x_pass
    // alone.
    state.SetIterationTime(run);
    benchmark::ClobberMemory();
  }
  state.counters["x_pass"] = kernel_total / pass_total;
}

}  // namespace morvalen::bench
