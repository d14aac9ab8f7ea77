// The pass kernel against plain copies of the same bytes, measured side by side in every
// iteration in a shuffled order: a single-threaded memcpy and a memcpy split over all cores (the
// memory-bandwidth limit), on frames within the last-level cache (1080p) and larger (2160p).
// Counters: x_single_copy and x_all_core_copy are the pass kernel's time over each copy's. The
// dispatch overheads (a 1x1 grid on the calling thread, a 1080p grid handed to the pool with
// nothing to do) are reported in microseconds and over the all-core copy of a 1080p RGBA16F
// frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "mtl/Texture.h"
#include "support/GpuFrames.h"

namespace morvalen {

namespace {

using bench::BenchQueue;

struct Frame {
  Frame(const void* queue, std::size_t width, std::size_t height, TextureDesc::PixelFormat format) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = format;
    length = desc.width * desc.height * 4 * bytes_per_channel(format);
    std::vector<std::byte> texels(length);
    for (std::size_t i = 0; i < length; ++i) texels[i] = static_cast<std::byte>(i * 13 + 7);
    source = TextureHolder::Make(queue, desc, std::span<std::byte const>(texels));
    destination = desc.make(queue);
    pass = std::make_shared<Kernel>(queue, "kernel_morvalen_pass", source, destination, true, "");
  }

  // The copies move the very bytes the pass moves, between the same two blocks of memory.
  const std::byte* source_bytes() const {
    return static_cast<const mtl::Texture*>(source->get_memory())->gpu_contents();
  }
  std::byte* destination_bytes() const {
    return static_cast<const mtl::Texture*>(destination->get_memory())->gpu_contents();
  }
  void single_copy() const { std::memcpy(destination_bytes(), source_bytes(), length); }
  void all_core_copy() const { bench::all_core_copy(destination_bytes(), source_bytes(), length); }

  std::size_t length;
  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  std::shared_ptr<Kernel> pass;
};

void BM_Pass(benchmark::State& state, std::size_t width, std::size_t height, TextureDesc::PixelFormat format) {
  const BenchQueue queue;
  const Frame frame(queue.get(), width, height, format);
  const bench::Baseline baselines[] = {{"x_single_copy", [&] { frame.single_copy(); }},
                                       {"x_all_core_copy", [&] { frame.all_core_copy(); }}};
  bench::measure(
      state, [&] { frame.pass->process(); }, baselines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.length));
}

// A dispatch that does nothing on a 1x1 grid: what a dispatch costs on the calling thread.
void BM_DispatchOverhead(benchmark::State& state) {
  const BenchQueue queue;
  const Frame tiny(queue.get(), 1, 1, TextureDesc::rgba16float);
  const Frame frame(queue.get(), 1920, 1080, TextureDesc::rgba16float);
  const bench::Baseline baselines[] = {{"x_1080p_all_core_copy", [&] { frame.all_core_copy(); }}};
  bench::measure(
      state, [&] { tiny.pass->process(); }, baselines);
}

// A dispatch over a 1080p grid that does nothing on any row (the pass of a frame into itself):
// what handing a frame's rows to the pool costs.
void BM_PoolDispatchOverhead(benchmark::State& state) {
  const BenchQueue queue;
  const Frame frame(queue.get(), 1920, 1080, TextureDesc::rgba16float);
  Kernel in_place(queue.get(), "kernel_morvalen_pass", frame.source, frame.source, true, "");
  const bench::Baseline baselines[] = {{"x_1080p_all_core_copy", [&] { frame.all_core_copy(); }}};
  bench::measure(
      state, [&] { in_place.process(); }, baselines);
}

BENCHMARK_CAPTURE(BM_Pass, rgba32f_1080p, 1920, 1080, TextureDesc::rgba32float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, rgba16f_1080p, 1920, 1080, TextureDesc::rgba16float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, rgba32f_2160p, 3840, 2160, TextureDesc::rgba32float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pass, rgba16f_2160p, 3840, 2160, TextureDesc::rgba16float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchOverhead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoolDispatchOverhead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvalen
