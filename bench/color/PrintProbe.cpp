// Output probe of the film print: for fixed print settings (neutral, separable ones with and
// without the print film's curve, a colour density that mixes the channels, the gain after the
// print), the print stage bakes its LUT and applies it to fixed frames (RGBA16F and RGBA32F,
// values inside and well outside [0, 1]); the baked LUT's and the frame's bytes are written to DIR
// (`print_probe write DIR`) or compared with what an earlier build wrote there (`print_probe
// compare DIR`). The bake function also runs once on a frame that is no identity LUT. The film
// profile function runs on the same frames with 3D LUTs of fixed values (float and half, cubes and
// a lattice of unequal sides) for settings that take each of its steps: the nominal LUT alone, the
// ISO mix with the pulled or the pushed LUT, paper white, the highlight compression, opacity, and
// settings that are not finite.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "color/print/FilmPrintKernel.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/abi/color/FilmProfile.h"
#include "state/State.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"
#include "support/PrintStates.h"

namespace morvalen {
namespace {

constexpr std::size_t width = 509;
constexpr std::size_t height = 67;

struct Settings {
  const char* name;
  test::PrintSettings print;
};

constexpr Settings settings[] = {
    {"neutral", {0.0f, 0.0f, 0.0f, false, 4.0f, 200}},
    {"exposure_contrast", {0.4f, 12.0f, 0.0f, false, 4.0f, 200}},
    {"emulation", {-0.3f, -20.0f, 0.0f, true, 3.0f, 200}},
    {"color_density", {0.25f, 5.0f, 40.0f, false, 4.0f, 200}},
    {"gain_after", {-0.7f, 30.0f, 0.0f, true, 2.5f, 100}},
    {"small_exposure", {0.003f, 0.0f, 0.0f, false, 4.0f, 200}},
};

State state_of(const Settings& s) { return test::print_state(s.print); }

// A 3D LUT of the given sides whose component i holds a hash spread over [−0.25, 2.75) (the probe
// frames' values, offset per LUT), so that its responses reach past the compression's knee.
std::shared_ptr<TextureHolder> probe_lut(const void* queue, TextureDesc::PixelFormat format, std::size_t sides_x,
                                         std::size_t sides_y, std::size_t depth, std::size_t seed) {
  const auto frame = bench::probe_frame(queue, format, sides_x, sides_y * depth,
                                        [seed](std::size_t i) { return bench::hashed_probe_value(i + 7919 * seed); });
  TextureDesc desc = frame->get_desc();
  desc.height = sides_y;
  desc.depth = depth;
  desc.type = TextureDesc::type_3d;
  std::vector<std::byte> bytes(frame->get_length());
  if (frame->get_contents(bytes.data(), bytes.size())) return nullptr;
  return TextureHolder::Make(queue, desc, std::span<const std::byte>(bytes));
}

struct ProfileSettings {
  const char* name;
  int luts;  // 0 none, 1 the nominal only, 3 all three
  float opacity, iso_index, iso_weight;
  bool compression;
  float impact;
  bool paper;
};

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

constexpr ProfileSettings profile_settings[] = {
    {"no_lut", 0, 1.0f, 0.0f, 1.0f, true, 1.0f, true},
    {"nominal", 1, 1.0f, 0.0f, 1.0f, false, 0.0f, false},
    {"nominal_compressed_paper", 1, 1.0f, 0.0f, 1.0f, true, 1.0f, true},
    {"pushed_compressed", 3, 1.0f, 0.25f, 0.8824969f, true, 1.0f, false},
    {"pulled_partly_opaque", 3, 0.6f, -0.5f, 0.6065307f, true, 0.4f, true},
    {"pushed_only_nominal_bound", 1, 0.3f, 0.7f, 0.375f, false, 1.0f, false},
    {"not_finite", 3, not_a_number, infinity, not_a_number, true, not_a_number, true},
};

struct ProfileLuts {
  const char* name;
  TextureDesc::PixelFormat format;
  std::size_t width, height, depth;
};

constexpr ProfileLuts profile_luts[] = {
    {"float33", TextureDesc::rgba32float, 33, 33, 33},
    {"half17", TextureDesc::rgba16float, 17, 17, 17},
    {"float9x5x3", TextureDesc::rgba32float, 9, 5, 3},
};

// The film profile function on `source` for each LUT shape and settings.
void record_film_profiles(const void* queue, bench::ProbeRecorder& recorder,
                          const std::shared_ptr<TextureHolder>& source, TextureDesc::PixelFormat format) {
  namespace arg = shaders::abi::film_profile;
  for (const ProfileLuts& shape : profile_luts) {
    std::shared_ptr<TextureHolder> luts[3];
    for (std::size_t k = 0; k < 3; ++k) {
      luts[k] = probe_lut(queue, shape.format, shape.width, shape.height, shape.depth, k + 1);
    }
    for (const ProfileSettings& s : profile_settings) {
      const auto destination = bench::blank_frame(queue, width, height, format);
      Kernel profile(queue, arg::name, source, destination, true, "");
      profile.setup_block = [&](CommandEncoder& e) {
        const std::uint32_t slots[3] = {arg::lut_nominal, arg::lut_pulled, arg::lut_pushed};
        for (int k = 0; k < s.luts; ++k) e.set(luts[k], static_cast<int>(slots[k]));
        e.set(s.opacity, arg::opacity), e.set(s.iso_index, arg::iso_index), e.set(s.iso_weight, arg::iso_weight);
        e.set(s.compression, arg::compression), e.set(s.impact, arg::compression_impact);
        e.set(s.paper, arg::compensate_paper);
        return CommandEncoder::Size{};
      };
      profile.process();
      recorder.record(std::string("profile_") + shape.name + "_" + s.name, *destination);
    }
  }
}

int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  bench::ProbeRecorder recorder("print_probe", write, folder, 48);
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
    record_film_profiles(queue.get(), recorder, source, format);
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
