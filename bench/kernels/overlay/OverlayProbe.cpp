// Output probe of the false-colour monitor: the repaint function on fixed frames (RGBA16F and
// RGBA32F, values inside and well outside [0, 1]) with the whole palette, a few of its stops, and
// a source of another size; then the monitor with its scale off and on at two frame sizes, the
// latter also run as the post chain runs it (a new kernel each frame) and twice over with one
// kernel. The frames' bytes are written to DIR (`overlay_probe write DIR`) or compared with what
// an earlier build wrote there (`overlay_probe compare DIR`).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Defaults.h"
#include "gpu/Kernel.h"
#include "gpu/MemoryHolder.h"
#include "kernels/overlay/FalseColorsKernel.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"

namespace morvalen {
namespace {

namespace contract = shaders::abi::false_color;

// The repaint function from `source` into a new frame of the given size.
std::shared_ptr<TextureHolder> repainted(const void* queue, const std::shared_ptr<TextureHolder>& source,
                                         std::size_t width, std::size_t height, std::int32_t stops) {
  const auto destination = bench::blank_frame(queue, width, height, source->get_desc().pixel_format);
  const std::vector<float> palette = Defaults::get_color_map();
  const auto buffer = MemoryHolder::Make(queue, palette.data(), palette.size() * sizeof(float), MemoryDesc::read_write);
  Kernel repaint(queue, contract::name, source, destination, true, "");
  repaint.setup_block = [&](CommandEncoder& e) {
    e.set(buffer, contract::palette);
    e.set(stops, contract::stop_count);
    return CommandEncoder::Size{width, height, 1};
  };
  repaint.process();
  return destination;
}

int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  bench::ProbeRecorder recorder("overlay_probe", write, folder, 40);
  for (const auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    const std::string suffix = format == TextureDesc::rgba16float ? "_half" : "_float";
    const auto small = bench::probe_frame(queue.get(), format, 509, 67, bench::hashed_probe_value);
    recorder.record("repaint_16" + suffix, *repainted(queue.get(), small, 509, 67, 16));
    recorder.record("repaint_5" + suffix, *repainted(queue.get(), small, 509, 67, 5));
    recorder.record("repaint_resampled" + suffix, *repainted(queue.get(), small, 731, 90, 16));
    for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{1920, 1080}, {1283, 721}}) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      const auto source = bench::probe_frame(queue.get(), format, width, height, bench::hashed_probe_value);
      const auto destination = bench::blank_frame(queue.get(), width, height, format);
      FalseColorsKernel(queue.get(), {false}, nullptr, nullptr, true).process(source, destination);
      recorder.record("monitor_plain_" + size + suffix, *destination);
      FalseColorsKernel(queue.get(), nullptr, nullptr, true).process(source, destination);
      recorder.record("monitor_scale_" + size + suffix, *destination);
      FalseColorsKernel monitor(queue.get(), source, nullptr, true);
      monitor.set_destination(destination);
      monitor.process();
      monitor.process();
      recorder.record("monitor_scale_again_" + size + suffix, *destination);
    }
  }
  return recorder.failures();
}

}  // namespace
}  // namespace morvalen

int main(int argc, char** argv) { return morvalen::bench::probe_main(argc, argv, morvalen::run); }
