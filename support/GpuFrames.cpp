/*
 * Sets up GPU benchmark frames, baselines and the timing loop. Frames are filled from a fixed
 * index pattern and uploaded through TextureHolder::Make. all_core_copy gives a memory-bandwidth
 * baseline split over TBB workers, and largest_difference reads two textures' storage back to
 * check a stage's output. measure times a stage and its baselines in shuffled order, and
 * measure_against_pass takes the copy and pass-kernel baselines from a pass's own frames.
 */
#include "support/GpuFrames.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "mtl/Texture.h"
#include "shaders/runtime/Half.h"
#include "support/Timing.h"

namespace morvalen::bench {

namespace {

TextureDesc frame_desc(std::size_t width, std::size_t height, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  return desc;
}

// Maps an index into [0, 1) by keeping the last three decimal digits of its product with a fixed
// constant: i = 0 gives 0, and i = 1 gives 0.761.
float spread_value(std::size_t i) { return static_cast<float>((i * 2654435761u) % 1000) / 1000.0f; }

}  // namespace

std::shared_ptr<TextureHolder> detailed_frame(const void* queue, std::size_t width, std::size_t height,
                                              TextureDesc::PixelFormat format) {
  const TextureDesc desc = frame_desc(width, height, format);
  // Only RGBA32F gets 32-bit floats; every other format is filled with four half floats per texel,
  // so it must be a format whose texels have that size.
  if (format == TextureDesc::rgba32float) {
    std::vector<float> floats(width * height * 4);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = spread_value(i);
    return TextureHolder::Make(queue, desc, std::as_bytes(std::span(floats)));
  }
  std::vector<std::uint16_t> halves(width * height * 4);
  for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = shaders::float_to_half(spread_value(i));
  return TextureHolder::Make(queue, desc, std::as_bytes(std::span(halves)));
}

std::shared_ptr<TextureHolder> blank_frame(const void* queue, std::size_t width, std::size_t height,
                                           TextureDesc::PixelFormat format) {
  return TextureHolder::Make(queue, frame_desc(width, height, format));
}

// Members are initialised in declaration order, so source and destination exist before pass is
// built from both.
PassFrame::PassFrame(const void* queue, std::size_t width, std::size_t height)
    : source(detailed_frame(queue, width, height)),
      destination(blank_frame(queue, width, height)),
      pass(queue, "kernel_morvalen_pass", source, destination, true, "") {}

void all_core_copy(std::byte* target, const std::byte* source, std::size_t length) {
  // The copy is cut into 1 MiB pieces, and TBB splits the range of piece indices; 2.5 MiB makes 3
  // pieces, and min clips the last to 0.5 MiB. As memcpy requires, the two regions must not
  // overlap.
  constexpr std::size_t piece = 1 << 20;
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
  // Copies only as many bytes as the smaller allocation holds, so textures of different sizes
  // never overrun either one.
  all_core_copy(to->gpu_contents(), from->gpu_contents(), std::min(from->allocated_size(), to->allocated_size()));
}

float largest_difference(const TextureHolder& a, const TextureHolder& b) {
  const auto* first = static_cast<const mtl::Texture*>(a.get_memory());
  const auto* second = static_cast<const mtl::Texture*>(b.get_memory());
  // The size and format of `a` are used for both textures, so `b` must match them.
  const TextureDesc desc = a.get_desc();
  const bool halves = desc.pixel_format == TextureDesc::rgba16float;
  const std::size_t count = desc.width * desc.height * 4;
  const auto component = [halves](const std::byte* bytes, std::size_t i) {
    if (halves) {
      std::uint16_t h;
      std::memcpy(&h, bytes + 2 * i, 2);
      return shaders::half_to_float(h);
    }
    float f;
    std::memcpy(&f, bytes + 4 * i, 4);
    return f;
  };
  float largest = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const float d = std::abs(component(first->gpu_contents(), i) - component(second->gpu_contents(), i));
    // The self-comparison catches NaN: a NaN difference replaces the maximum, and no later value
    // can displace it because comparisons with NaN are false, so any NaN makes the result NaN.
    largest = d > largest || d != d ? d : largest;
  }
  return largest;
}

CopyBlocks::CopyBlocks(std::size_t read, std::size_t written)
    : source_((read + written) / 2, std::byte{1}), target_(source_.size(), std::byte{0}) {}

// Callable on a const object because target_ is mutable.
void CopyBlocks::operator()() const { all_core_copy(target_.data(), source_.data(), source_.size()); }

void measure(benchmark::State& state, const std::function<void()>& stage, std::span<const Baseline> baselines,
             const std::function<void()>& prepare) {
  // Slot 0 is the stage, slot i + 1 baseline i.
  std::vector<std::size_t> order(baselines.size() + 1);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<double> totals(order.size(), 0.0);
  const auto run = [&](std::size_t slot) { return seconds_of(slot == 0 ? stage : baselines[slot - 1].run); };
  if (prepare) prepare();
  // The warm-up runs the stage and every baseline once, after prepare, and adds nothing to the
  // totals.
  for (const std::size_t slot : order) run(slot);
  // The fixed seed makes the sequence of shuffled orders the same on every run.
  std::mt19937 generator(20240917u);
  for (auto _ : state) {
    if (prepare) prepare();
    std::shuffle(order.begin(), order.end(), generator);
    for (const std::size_t slot : order) {
      const double seconds = run(slot);
      totals[slot] += seconds;
      // Only the stage's time becomes the iteration time, which Google Benchmark uses when the
      // benchmark is registered with manual timing.
      if (slot == 0) state.SetIterationTime(seconds);
      // Keeps the compiler from moving memory reads or writes across the boundary between two
      // runs.
      benchmark::ClobberMemory();
    }
  }
  // Each ratio divides totals taken over the same number of runs: a stage total of 2 s against a
  // baseline total of 4 s gives 0.5, the stage taking half the baseline's time.
  for (std::size_t i = 0; i < baselines.size(); ++i) state.counters[baselines[i].counter] = totals[0] / totals[i + 1];
}

void measure_against_pass(benchmark::State& state, Kernel& pass, Kernel& kernel, const std::function<void()>& prepare) {
  measure_against_pass(state, pass, [&kernel] { kernel.process(); }, prepare);
}

void measure_against_pass(benchmark::State& state, Kernel& pass, const std::function<void()>& work,
                          const std::function<void()>& prepare) {
  TextureHolder& target = *pass.get_destination();
  const TextureHolder& source = *pass.get_source();
  // The lambdas hold references to the pass and its frames, which outlive the measure call that
  // runs them.
  const Baseline baselines[] = {{"x_all_core_copy", [&] { all_core_copy(target, source); }},
                                {"x_pass", [&] { pass.process(); }}};
  measure(state, work, baselines, prepare);
}

}  // namespace morvalen::bench
