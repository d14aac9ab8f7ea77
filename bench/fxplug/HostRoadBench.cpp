// One frame on the host's road through the plug-in: the plug-in state of the frame (parameters
// read, one step of the modulation, JSON written), the render call (JSON read, include mask, a
// queue borrowed, the host's textures wrapped, the frame filter run) and the host reading the
// frame back. Measured in every iteration against the frame filter alone on the same state and
// textures with the same read-back, the two in alternating order (counter x_pipeline: the host
// road's total time over the pipeline's). 1080p, RGBA16F as the video editor hands frames over,
// and RGBA32F; the suite's defaults with both effects on.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "fxplug/effects/PluginState.h"
#include "fxplug/suite/EffectSuite.h"
#include "gpu/TextureHolder.h"
#include "host/Driver.h"
#include "mtl/SystemDevices.h"
#include "mtl/Texture.h"
#include "processor/Film.h"
#include "support/GpuFrames.h"
#include "support/Timing.h"

namespace morvalen {
namespace {

// The host's tile over a texture of the GPU layer.
fxplug::sdk::FxImageTile tile_of(const TextureHolder& texture) {
  auto* native = static_cast<mtl::Texture*>(const_cast<void*>(texture.get_memory()));
  const fxplug::sdk::FxRect bounds{0, 0, static_cast<std::int32_t>(texture.get_width()),
                                   static_cast<std::int32_t>(texture.get_height())};
  return fxplug::sdk::FxImageTile(mtl::default_device_registry_id, bounds, native->shared_from_this());
}

void BM_HostRoad(benchmark::State& bench_state, std::size_t width, std::size_t height,
                 TextureDesc::PixelFormat format) {
  host::Driver driver;
  const bench::BenchQueue queue;
  const auto source = bench::detailed_frame(queue.get(), width, height, format);
  const auto destination = bench::blank_frame(queue.get(), width, height, format);
  const auto source_tile = tile_of(*source);
  const auto destination_tile = tile_of(*destination);
  std::vector<std::byte> frame(destination->get_length());
  const auto read_back = [&] {
    if (destination->get_contents(frame.data(), frame.size())) bench_state.SkipWithError("read-back failed");
  };
  const fxplug::sdk::CMTime time = fxplug::sdk::make_time(0, 24);

  // Each iteration renders one frame state both ways: the host road asks it, the pipeline gets
  // it decoded beforehand (outside its time) under the suite's mask, as the plug-in renders it.
  fxplug::sdk::DataRef blob;
  fxplug::PluginState pipeline_state;
  const auto host_road = [&] {
    auto state = driver.plugin_state(time);
    if (!state || !driver.render(source_tile, destination_tile, *state, time)) {
      bench_state.SkipWithError("the host road failed");
      return;
    }
    blob = *state;
    read_back();
  };
  const auto decode = [&] {
    pipeline_state.read_from_buffer(blob.get());
    fxplug::apply_film_look_include_mask(pipeline_state);
  };
  const auto pipeline = [&] {
    processor::Film film(queue.get(), pipeline_state, false, source, destination, processor::OverlaySettings{}, true,
                         "");
    film.process(false);
    read_back();
  };

  host_road();
  decode();
  pipeline();
  double host_total = 0, pipeline_total = 0;
  bool host_first = true;
  for (auto _ : bench_state) {
    double host_seconds = 0, pipeline_seconds = 0;
    if (host_first) {
      host_seconds = bench::seconds_of(host_road);
      decode();
      pipeline_seconds = bench::seconds_of(pipeline);
    } else {
      decode();
      pipeline_seconds = bench::seconds_of(pipeline);
      host_seconds = bench::seconds_of(host_road);
    }
    host_first = !host_first;
    host_total += host_seconds;
    pipeline_total += pipeline_seconds;
    bench_state.SetIterationTime(host_seconds);
  }
  bench_state.counters["x_pipeline"] = pipeline_total > 0 ? host_total / pipeline_total : 0;
  bench_state.counters["pipeline_ms"] =
      benchmark::Counter(pipeline_total * 1e3 / static_cast<double>(bench_state.iterations()));
}

BENCHMARK_CAPTURE(BM_HostRoad, 1080p_16F, 1920, 1080, TextureDesc::rgba16float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostRoad, 1080p_32F, 1920, 1080, TextureDesc::rgba32float)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalen
