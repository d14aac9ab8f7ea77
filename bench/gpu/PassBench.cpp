// The pass kernel against plain copies of the same bytes, measured side by side in every
// iteration: a single-threaded memcpy and a memcpy split over all cores (the memory-bandwidth
// limit). Counters: x_single_copy and x_all_core_copy are the pass kernel's time over each
// copy's. The dispatch overhead of a 1x1 pass is reported over the time of a single-threaded
// copy of a 1080p RGBA32F frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/GpuFrames.h"
#include "bench/support/Timing.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "mtl/Texture.h"

namespace morvalen {

namespace {

using bench::BenchQueue;
using bench::seconds_of;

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
  Frame frame(queue.get(), width, height, format);
  frame.pass->process();  // warm: pages touched, pipeline made
  double pass_total = 0;
  double single_total = 0;
  double all_core_total = 0;
  for (auto _ : state) {
    single_total += seconds_of([&] { frame.single_copy(); });
    all_core_total += seconds_of([&] { frame.all_core_copy(); });
    const double pass = seconds_of([&] { frame.pass->process(); });
    pass_total += pass;
    state.SetIterationTime(pass);
    benchmark::ClobberMemory();
  }
  state.counters["x_single_copy"] = pass_total / single_total;
  state.counters["x_all_core_copy"] = pass_total / all_core_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.length));
}

void BM_DispatchOverhead(benchmark::State& state) {
  const BenchQueue queue;
  Frame tiny(queue.get(), 1, 1, TextureDesc::rgba32float);
  Frame frame(queue.get(), 1920, 1080, TextureDesc::rgba32float);
  tiny.pass->process();
  double dispatch_total = 0;
  double copy_total = 0;
  std::int64_t dispatches = 0;
  std::int64_t copies = 0;
  for (auto _ : state) {
    const double dispatch = seconds_of([&] { tiny.pass->process(); });
    dispatch_total += dispatch;
    state.SetIterationTime(dispatch);
    if (dispatches++ % 256 == 0) {  // a frame copy now and then keeps the baseline in the same run
      copy_total += seconds_of([&] { frame.single_copy(); });
      ++copies;
    }
  }
  state.counters["x_1080p_single_copy"] = (dispatch_total / dispatches) / (copy_total / copies);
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

}  // namespace
}  // namespace morvalen
