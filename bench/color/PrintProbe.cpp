// Output probe of the film print: for fixed print settings (neutral, separable ones with and
// without the print film's curve, a colour density that mixes the channels, the gain after the
// print), the print stage bakes its LUT and applies it to fixed frames (RGBA16F and RGBA32F,
// values inside and well outside [0, 1]); the baked LUT's and the frame's bytes are written to DIR
// (`print_probe write DIR`) or compared with what an earlier build wrote there (`print_probe
// compare DIR`). The bake function also runs once on a frame that is no identity LUT.
#include <cstdint>
#include <memory>
#include <string>

#include "color/print/FilmPrintKernel.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/FilmPrintLut.h"
#include "state/State.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"

namespace morvalen {
namespace {

constexpr std::size_t width = 509;
constexpr std::size_t height = 67;

struct Settings {
  const char* name;
  float exposure, contrast, color_density, print_density;
  bool emulation;
  int model;
};

constexpr Settings settings[] = {
    {"neutral", 0.0f, 0.0f, 0.0f, 4.0f, false, 200},
    {"exposure_contrast", 0.4f, 12.0f, 0.0f, 4.0f, false, 200},
    {"emulation", -0.3f, -20.0f, 0.0f, 3.0f, true, 200},
    {"color_density", 0.25f, 5.0f, 40.0f, 4.0f, false, 200},
    {"gain_after", -0.7f, 30.0f, 0.0f, 2.5f, true, 100},
    {"small_exposure", 0.003f, 0.0f, 0.0f, 4.0f, false, 200},
};

State state_of(const Settings& s) {
  State state;
  state.print_options.exposure = s.exposure;
  state.print_options.tonal_contrast.value = s.contrast;
  state.print_options.color_density.value = s.color_density;
  state.print_options.print_density = s.print_density;
  state.print_options.print_film_emulation = s.emulation;
  state.print_options.print_model = MVLN_PrintExposureModel{s.model};
  return state;
}

int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  bench::ProbeRecorder recorder("print_probe", write, folder, 36);
  for (const auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    const auto source = bench::probe_frame(queue.get(), format, width, height, bench::hashed_probe_value);
    for (const Settings& s : settings) {
      const auto destination = bench::blank_frame(queue.get(), width, height, format);
      FilmPrintKernel print(queue.get(), state_of(s), source, destination, true, "");
      print.update_state(state_of(s));
      print.process();
      if (format == TextureDesc::rgba16float) {
        recorder.record(std::string("lut_") + s.name, *print.get_profile()->get_print_lut()->get_texture());
      }
      recorder.record(std::string("frame_") + s.name, *destination);
    }
    // The bake on a frame: every texel a colour of its own.
    for (const Settings& s : {settings[1], settings[3]}) {
      const auto destination = bench::blank_frame(queue.get(), width, height, format);
      Kernel bake(queue.get(), shaders::abi::film_print_lut::name, source, destination, true, "");
      const State state = state_of(s);
      bake.setup_block = [&state](CommandEncoder& e) {
        namespace c = shaders::abi::film_print_lut;
        const states::Print& p = state.print_options;
        e.set(p.exposure, c::settings.exposure), e.set(p.print_film_emulation, c::settings.print_film_emulation);
        e.set(p.tonal_contrast.get_normalized_value(), c::settings.tonal_contrast);
        e.set(p.print_density, c::settings.print_density);
        e.set(p.color_density.get_normalized_value(), c::settings.color_density);
        e.set(static_cast<int>(p.print_model), c::settings.print_model);
        return CommandEncoder::Size{};
      };
      bake.process();
      recorder.record(std::string("bake_frame_") + s.name, *destination);
    }
  }
  return recorder.failures();
}

}  // namespace
}  // namespace morvalen

int main(int argc, char** argv) { return morvalen::bench::probe_main(argc, argv, morvalen::run); }
