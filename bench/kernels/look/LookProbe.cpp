// Output probe of the per-pixel look functions, the gate weave, the input stream transform, the 3D
// LUT functions (print, camera and film profiles) and the false colours: each function runs with fixed settings on
// fixed frames (RGBA16F and RGBA32F, values inside and well outside [0, 1], odd widths), and the destination's bytes
// are either written to DIR (`look_probe write DIR`) or compared with what an earlier build wrote there (`look_probe
// compare DIR`). The comparison prints, per case, how many components differ and by how much (in half-float steps for
// RGBA16F, relative for RGBA32F), so that a change to a hot loop can show that its results stay the same.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "bench/color/StreamSpaces.h"
#include "gpu/Kernel.h"
#include "gpu/TextureHolder.h"
#include "mtl/Texture.h"
#include "shaders/abi/color/CameraProfile.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmProfile.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/runtime/Half.h"
#include "state/State.h"
#include "support/GpuFrames.h"
#include "support/OutputProbe.h"

namespace morvalen {
namespace {

// A small frame with an odd width; every case in both formats writes a destination of exactly 509
// × 67 pixels.
constexpr std::size_t width = 509;
constexpr std::size_t height = 67;

// The salt offsets the hash index, so the same format gives different frames for different salts.
// run uses salt 0 for the source and 12345 for the output blend's second input.
std::shared_ptr<TextureHolder> probe_frame(const void* queue, TextureDesc::PixelFormat format, std::size_t salt) {
  return bench::probe_frame(queue, format, width, height, [salt](std::size_t i) { return bench::hashed_probe_value(i + salt); });
}

// A 3D LUT of n³ nodes in `format`: a smooth, non-separable response that stays inside [0, 1.2].
std::shared_ptr<TextureHolder> probe_lut(const void* queue, std::size_t n, TextureDesc::PixelFormat format) {
  // The LUT is an n×n×n cube with four floats per node, red varying fastest, then green, then
  // blue. For n = 33 the node r = 32, g = 0, b = 0 has x = 1 and holds (0.9, 0, 0.2, 1). Green
  // reaches the 1.2 bound at y = 1.
  TextureDesc desc;
  desc.width = desc.height = desc.depth = n;
  desc.type = TextureDesc::type_3d;
  desc.pixel_format = format;
  std::vector<float> values;
  // n must be at least 2, because `last` is n − 1 and every index is divided by it.
  const float last = static_cast<float>(n - 1);
  for (std::size_t b = 0; b < n; ++b) {
    for (std::size_t g = 0; g < n; ++g) {
      for (std::size_t r = 0; r < n; ++r) {
        const float x = r / last, y = g / last, z = b / last;
        values.insert(values.end(), {std::pow(x, 0.8f) * 0.9f + 0.05f * z, std::pow(y, 1.1f) * 1.2f,
                                     0.2f * x + 0.7f * std::pow(z, 0.9f) + 0.1f * x * y, 1.0f});
      }
    }
  }
  // Only rgba32float takes the floats as they are. Any other format is filled with 16-bit half
  // values, so it must be a half-float format.
  if (format == TextureDesc::rgba32float) return TextureHolder::Make(queue, desc, std::as_bytes(std::span(values)));
  std::vector<std::uint16_t> halves(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) halves[i] = shaders::float_to_half(values[i]);
  return TextureHolder::Make(queue, desc, std::as_bytes(std::span(halves)));
}

// When `space` is set, run ignores `function` and `bind` and applies the stream space's input
// transform at `impact` instead.
struct Case {
  std::string name;
  const char* function;
  std::function<void(CommandEncoder&)> bind;
  // The input transform of a stream space at an impact, in place of a function.
  std::optional<_MVLN_StreamSpace_> space = std::nullopt;
  float impact = 1.0f;
};

// Each argument is an (argument index, value) pair, and the pairs are set on the encoder in the
// order given.
template <typename... Values>
std::function<void(CommandEncoder&)> floats(Values... pairs) {
  return [=](CommandEncoder& encoder) {
    const std::pair<int, float> list[] = {pairs...};
    for (const auto& [index, value] : list) encoder.set(value, index);
  };
}

// `input` is bound only by the output-blend cases. Its command queue is also used to build the
// LUTs, so they are rebuilt on each call, once per format.
std::vector<Case> cases(const std::shared_ptr<TextureHolder>& input) {
  namespace abi = shaders::abi;
  std::vector<Case> list;
  const auto add = [&](std::string name, const char* function, std::function<void(CommandEncoder&)> bind) {
    list.push_back({std::move(name), function, std::move(bind)});
  };
  add("white_balance", abi::white_balance::name, floats(std::pair{2, 0.4f}, std::pair{3, 0.2f}));
  add("white_balance_cold", abi::white_balance::name, floats(std::pair{2, -0.8f}, std::pair{3, -0.5f}));
  // Three modes times two toning settings make six cases, named like color_head_mode2_toning.
  for (const int mode : {0, 1, 2}) {
    for (const bool toning : {false, true}) {
      add("color_head_mode" + std::to_string(mode) + (toning ? "_toning" : ""), abi::color_head::name,
          [=](CommandEncoder& e) {
            namespace c = abi::color_head;
            e.set(0.5f, c::yellow), e.set(-0.3f, c::magenta), e.set(0.7f, c::cyan), e.set(1.0f, c::strength);
            e.set(0.8f, c::preserve_exposure), e.set(toning ? 0.5f : 0.0f, c::shadows);
            e.set(toning ? -0.4f : 0.0f, c::midtones), e.set(toning ? -0.3f : 0.0f, c::highlights);
            e.set(0.9f, c::opacity), e.set(mode, c::mode);
          });
    }
  }
  for (const int mode : {0, 1}) {
    add("expand_mode" + std::to_string(mode), abi::film_expand::name, [=](CommandEncoder& e) {
      namespace c = abi::film_expand;
      e.set(0.05f, c::black), e.set(0.95f, c::white), e.set(1.0f, c::impact), e.set(mode, c::mode);
    });
  }
  add("saturation", abi::film_saturation::name, floats(std::pair{2, 0.0f}, std::pair{3, 0.6f}));
  add("saturation_vibrance", abi::film_saturation::name, floats(std::pair{2, 0.7f}, std::pair{3, 0.9f}));
  for (const bool developer : {false, true}) {
    for (const float contrast : {0.0f, 0.3f, -0.6f}) {
      // The loop skips the non-developer contrasts, leaving four cases: source_boost0,
      // source_boost_developer0, source_boost_developer3 and source_boost_developer-6 (0.3f × 10
      // truncates to 3).
      if (!developer && contrast != 0.0f) continue;
      add("source_boost" + std::string(developer ? "_developer" : "") + std::to_string(static_cast<int>(contrast * 10)),
          abi::source_boost::name, [=](CommandEncoder& e) {
            namespace c = abi::source_boost;
            e.set(0.5f, c::exposure), e.set(contrast, c::contrast), e.set(0.1f, c::midtone_point);
            e.set(0.6f, c::color_contrast), e.set(0.2f, c::color_boost), e.set(developer, c::developer);
          });
    }
  }
  // These give the cases compression3 and compression0. The range is the only argument that
  // changes between them.
  for (const float range : {0.3f, 0.0f}) {
    add("compression" + std::to_string(static_cast<int>(range * 10)), abi::film_compression::name,
        floats(std::pair{2, 0.6f}, std::pair{3, range}, std::pair{4, 1.0f}, std::pair{5, 0.5f}));
  }
  for (const float opacity : {0.8f, 1.0f}) {
    add(opacity == 1.0f ? "vignette_opaque" : "vignette", abi::vignette::name, [=](CommandEncoder& e) {
      namespace c = abi::vignette;
      const c::Centre centre{0.45f, 0.55f};
      e.set(&centre, sizeof(centre), c::centre);
      e.set(0.2f, c::inner_radius), e.set(0.9f, c::outer_radius), e.set(-0.7f, c::exposure);
      e.set(0.3f, c::shape), e.set(opacity, c::opacity);
    });
  }
  // These give the cases output_blend5 and output_blend0, both blending with `input`.
  for (const float opacity : {0.5f, 0.0f}) {
    add("output_blend" + std::to_string(static_cast<int>(opacity * 10)), abi::output_blend::name,
        [=](CommandEncoder& e) {
          e.set(input, abi::output_blend::input);
          e.set(opacity, abi::output_blend::opacity);
        });
  }
  const void* queue = input->get_command_queue();
  const auto lut33 = probe_lut(queue, 33, TextureDesc::rgba16float);
  const auto lut65 = probe_lut(queue, 65, TextureDesc::rgba32float);
  const auto lut17 = probe_lut(queue, 17, TextureDesc::rgba16float);
  // Two LUTs times two strengths give film_print_33h_s10, film_print_33h_s6 and the two matching
  // 65f cases, plus one camera profile per LUT.
  for (const auto& [lut_name, lut] : {std::pair{"33h", lut33}, std::pair{"65f", lut65}}) {
    for (const float strength : {1.0f, 0.6f}) {
      add("film_print_" + std::string(lut_name) + "_s" + std::to_string(static_cast<int>(strength * 10)),
          abi::film_print::name, [=](CommandEncoder& e) {
            namespace c = abi::film_print;
            // The print settings come from a default State, so between film_print cases only the
            // LUT and the strength change.
            const states::Print print = State{}.print_options;
            e.set(lut, c::lut), e.set(strength, c::strength), e.set(print.exposure, c::exposure);
            e.set(print.print_film_emulation, c::print_film_emulation);
            e.set(print.tonal_contrast.get_normalized_value(), c::tonal_contrast);
            e.set(print.print_density, c::print_density);
            e.set(print.color_density.get_normalized_value(), c::color_density);
            e.set(static_cast<int>(print.print_model), c::print_model);
          });
    }
    add("camera_profile_" + std::string(lut_name), abi::camera_profile::name,
        [=](CommandEncoder& e) { e.set(lut, abi::camera_profile::lut); });
  }
  // Film stocks: nominal only, paper compensated and compressed; pushed with opacity; pulled with
  // a LUT of another size.
  struct Stock {
    const char* name;
    std::shared_ptr<TextureHolder> side;
    float iso_index, opacity, impact;
    bool compression, paper;
  };
  for (const Stock& stock :
       {Stock{"nominal", lut33, 0.0f, 1.0f, 0.7f, true, true}, Stock{"pushed", lut33, 0.25f, 0.6f, 1.0f, true, false},
        Stock{"pulled", lut17, -0.5f, 1.0f, 0.0f, false, true}}) {
    add("film_profile_" + std::string(stock.name), abi::film_profile::name, [=](CommandEncoder& e) {
      namespace c = abi::film_profile;
      // iso_weight = exp(−0.5 · (2·iso)²): 1 for nominal, exp(−0.125) ≈ 0.88 for pushed (0.25) and
      // exp(−0.5) ≈ 0.61 for pulled (−0.5). The stock's side LUT fills both the pulled and the
      // pushed slots.
      const float spread = 2.0f * stock.iso_index;
      e.set(lut33, c::lut_nominal), e.set(stock.side, c::lut_pulled), e.set(stock.side, c::lut_pushed);
      e.set(stock.opacity, c::opacity), e.set(stock.iso_index, c::iso_index);
      e.set(std::exp(-0.5f * spread * spread), c::iso_weight), e.set(stock.compression, c::compression);
      e.set(stock.impact, c::compression_impact), e.set(stock.paper, c::compensate_paper);
    });
  }
  add("false_color", abi::false_color::name, [](CommandEncoder& e) {
    // Sixteen stops of three floats each give 48 floats, from (0, 1, 0) at k = 0 to (1, 0, 1) at k
    // = 15. Because the vector is static, it is built only once.
    static const std::vector<float> palette = [] {
      std::vector<float> p;
      for (int k = 0; k < 16; ++k) p.insert(p.end(), {k / 15.0f, 1.0f - k / 15.0f, (k % 4) / 3.0f});
      return p;
    }();
    e.set(palette.data(), palette.size() * sizeof(float), abi::false_color::palette);
    e.set(16, abi::false_color::stop_count);
  });
  // The gate weave: still, the projector's small motion, and a strong one whose reach runs past
  // the frame's edges.
  for (const auto& [name, scale, x, y, angle] : {std::tuple{"gate_weave_still", 1.0f, 0.0f, 0.0f, 0.0f},
                                                 std::tuple{"gate_weave_projector", 0.95f, 0.002f, -0.0015f, 0.005f},
                                                 std::tuple{"gate_weave_strong", 0.8f, 0.05f, -0.03f, -0.1f}}) {
    add(name, abi::gate_weave::name,
        floats(std::pair{2, scale}, std::pair{3, x}, std::pair{4, y}, std::pair{5, angle}));
  }
  // Four stream cases: gamma and log-with-matrices, each at full impact and at half impact. Their
  // `function` is null and their `bind` is empty.
  for (const float impact : {1.0f, 0.5f}) {
    const std::string suffix = impact == 1.0f ? "" : "_half_impact";
    list.push_back({"stream_gamma" + suffix, nullptr, {}, bench::display_gamma(), impact});
    list.push_back({"stream_log_matrices" + suffix, nullptr, {}, bench::log_with_matrices(), impact});
  }
  return list;
}

// For each format, run builds a source (salt 0) and an input (salt 12345), rebuilds the case list,
// and records every case into its own blank destination of that format.
int run(bool write, const std::string& folder) {
  const bench::BenchQueue queue;
  bench::ProbeRecorder recorder("look_probe", write, folder, 36);
  for (const auto format : {TextureDesc::rgba16float, TextureDesc::rgba32float}) {
    const auto source = probe_frame(queue.get(), format, 0);
    const auto input = probe_frame(queue.get(), format, 12345);
    for (const Case& c : cases(input)) {
      const auto destination = bench::blank_frame(queue.get(), width, height, format);
      if (c.space) {
        StreamTransform(queue.get(), source, destination, *c.space, MVLN_TransformDirection_Input, c.impact, true, "")
            .process();
      } else {
        Kernel kernel(queue.get(), c.function, source, destination, true, "");
        // Capturing `c` by reference holds because process() runs within this iteration, while the
        // vector of cases is still alive. The block only binds arguments and returns an empty
        // Size.
        kernel.setup_block = [&c](CommandEncoder& encoder) {
          c.bind(encoder);
          return CommandEncoder::Size{};
        };
        kernel.process();
      }
      recorder.record(c.name, *destination);
    }
  }
  return recorder.failures();
}

}  // namespace
}  // namespace morvalen

int main(int argc, char** argv) { return morvalen::bench::probe_main(argc, argv, morvalen::run); }
