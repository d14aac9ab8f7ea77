// The compute functions that choose between 16-lane and 8-lane forms, run whole in this process
// (the AVX-512 forms) and in a child run of this program with MORVALEN_NARROW_VECTORS=1 (the AVX2
// forms): every byte each writes is the same, and so is the padding past its rows, which neither
// may touch. This reaches what the tests of the single loops cannot: the look functions' own
// steps in both widths, and each function's choice of form with the paths around it (the gate
// weave's blocks of planes, the false colour on halves, the film profile's finish, the grain, the
// convolutions, the channel curves and resampling).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChildRun.h"
#include "TextureFixture.h"
#include "shaders/abi/Formats.h"
#include "shaders/abi/color/FilmProfile.h"
#include "shaders/abi/filters/Convolve2Line.h"
#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/abi/filters/Resample.h"
#include "shaders/abi/kernels/gate_weave/GateWeave.h"
#include "shaders/abi/kernels/grain/FilmGrainGenerator.h"
#include "shaders/abi/kernels/grain/FilmGrainResampler.h"
#include "shaders/abi/kernels/grain/ScanGrain.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"
#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/Texel.h"

namespace morvalen::shaders {
namespace {

namespace abi = shaders::abi;

// The frames each case runs on: rows that end inside a vector of sixteen and of eight after
// groups of four registers (64 texels), and rows shorter than one vector; half floats (which the
// look functions step straight on) and floats (which they step through rows of light).
struct Shape {
  std::uint32_t width, height;
  PixelFormat format;
};

constexpr Shape shapes[] = {{75, 21, PixelFormat::rgba16_float},
                            {75, 21, PixelFormat::rgba32_float},
                            {13, 3, PixelFormat::rgba16_float},
                            {13, 3, PixelFormat::rgba32_float}};

// Finite values of every kind: zeros of both signs, subnormals of floats and of halves, values
// past a half's range (infinities once stored as halves), huge ones of both signs and ordinary
// light around 1, some below 0.
float extreme_value(std::uint32_t i) {
  constexpr float extremes[] = {0.0f,      -0.0f, 1.0f,   1e-40f, -3e-39f, 6e-8f, -2e-5f, 65504.0f,
                                -65504.0f, 1e6f,  -1e30f, 3e38f,  0.18f,   18.0f, -0.5f};
  const std::uint32_t h = i * 2654435761u ^ (i >> 5);
  if (h % 4 == 0) return extremes[h / 4 % std::size(extremes)];
  return (static_cast<float>(h % 100003) / 100003.0f - 0.1f) * 1.5f;
}

// Bytes after each row of a frame, which no function may write: whole float4 texels, so that
// rows keep the alignment of a texture's rows.
constexpr std::size_t row_padding = 3 * sizeof(float4);
constexpr std::byte padding_byte{0x5a};

// What one case binds, kept alive while the function runs.
class Bindings {
public:
  explicit Bindings(Shape frame_shape) : shape(frame_shape) {}

  // A frame of `width` × `height` texels of the shape's format at `index`, from extreme values.
  void frame(std::uint32_t index, std::uint32_t width, std::uint32_t height, std::uint32_t salt) {
    const std::size_t texel = bytes_per_texel(shape.format);
    const std::size_t row = width * texel + row_padding;
    std::vector<std::byte>& bytes = storage_.emplace_back(row * height, padding_byte);
    const std::vector<float4> texels = test::texels_from(std::size_t{width} * height, salt, extreme_value);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        store_texel(shape.format, bytes.data() + y * row + x * texel, texels[y * width + x]);
      }
    }
    table.textures[index] = {bytes.data(),
                             static_cast<std::uint32_t>(shape.format),
                             static_cast<std::uint32_t>(TextureType::type_2d),
                             usage::shader_read | usage::shader_write,
                             width,
                             height,
                             1,
                             row,
                             row * height};
  }
  void frame(std::uint32_t index, std::uint32_t salt) { frame(index, shape.width, shape.height, salt); }

  // An n³ LUT of the shape's format at `index` (test::lut3d_texture), and the pair of two LUTs
  // already bound (test::lut3d_pair).
  void lut(std::uint32_t index, std::uint32_t n, float gain) {
    bind(index, test::lut3d_texture(storage_.emplace_back(), shape.format, n, gain));
  }
  void lut_pair(std::uint32_t index, std::uint32_t first, std::uint32_t second) {
    bind(index,
         test::lut3d_pair(storage_.emplace_back(), Texture(table.textures[first]), Texture(table.textures[second])));
  }

  template <typename T>
  void value(std::uint32_t index, const T& v) {
    bytes(index, &v, sizeof(T));
  }
  template <typename T>
  void values(std::uint32_t index, const std::vector<T>& v) {
    bytes(index, v.data(), v.size() * sizeof(T));
  }

  const Shape shape;
  ArgumentTable table{};

private:
  void bytes(std::uint32_t index, const void* data, std::size_t size) {
    std::vector<std::byte>& copy = storage_.emplace_back(size);
    std::memcpy(copy.data(), data, size);
    table.buffers[index] = {copy.data(), size};
  }

  void bind(std::uint32_t index, const Texture& t) {
    table.textures[index] = {const_cast<std::byte*>(t.data()),
                             static_cast<std::uint32_t>(t.format()),
                             static_cast<std::uint32_t>(t.type()),
                             usage::shader_read,
                             t.width(),
                             t.height(),
                             t.depth(),
                             t.bytes_per_row(),
                             t.bytes_per_image()};
  }

  std::deque<std::vector<std::byte>> storage_;
};

// One run of a function: its name, and what it binds beyond the source (index 0) and a
// destination of the source's shape (index 1), which it may bind anew.
struct FunctionCase {
  const char* name;
  const char* function;
  std::function<void(Bindings&)> bind;
};

FunctionCase colour_head(abi::color_head::Mode mode, const char* name) {
  namespace c = abi::color_head;
  return {name, c::name, [mode](Bindings& b) {
            b.value(c::yellow, 0.4f);
            b.value(c::magenta, -0.2f);
            b.value(c::cyan, 0.1f);
            b.value(c::strength, 0.8f);
            b.value(c::preserve_exposure, 0.5f);
            b.value(c::shadows, 0.3f);
            b.value(c::midtones, -0.2f);
            b.value(c::highlights, 0.5f);
            b.value(c::opacity, 0.9f);
            b.value(c::mode, static_cast<std::int32_t>(mode));
          }};
}

FunctionCase film_compression(float color_density, const char* name) {
  namespace c = abi::film_compression;
  return {name, c::name, [color_density](Bindings& b) {
            b.value(c::impact, 0.7f);
            b.value(c::range, 0.5f);
            b.value(c::white_point, 0.9f);
            b.value(c::color_density, color_density);
          }};
}

FunctionCase film_expand(abi::film_expand::Mode mode, const char* name) {
  namespace c = abi::film_expand;
  return {name, c::name, [mode](Bindings& b) {
            b.value(c::black, 0.05f);
            b.value(c::white, 0.9f);
            b.value(c::impact, 0.8f);
            b.value(c::mode, static_cast<std::int32_t>(mode));
          }};
}

FunctionCase source_boost(bool developer, const char* name) {
  namespace c = abi::source_boost;
  return {name, c::name, [developer](Bindings& b) {
            b.value(c::exposure, 0.7f);
            b.value(c::contrast, 0.3f);
            b.value(c::midtone_point, -0.2f);
            b.value(c::color_contrast, 0.5f);
            b.value(c::color_boost, 0.4f);
            b.value(c::developer, developer);
          }};
}

// A placement of the gate weave: the projector's small moves, a hand-held camera's, and one
// turned and zoomed so far that no run of texels shares a window of the source.
FunctionCase gate_weave(float scale, float x, float y, float angle, const char* name) {
  namespace c = abi::gate_weave;
  return {name, c::name, [=](Bindings& b) {
            b.value(c::scale, scale);
            b.value(c::translate_x, x);
            b.value(c::translate_y, y);
            b.value(c::angle, angle);
          }};
}

// A palette of `stops` stops, within sixteen (held in registers) or past it.
FunctionCase false_colour(std::int32_t stops, const char* name) {
  namespace c = abi::false_color;
  return {name, c::name, [stops](Bindings& b) {
            std::vector<float> palette;
            for (std::int32_t k = 0; k < stops; ++k) {
              palette.insert(palette.end(), {k / 17.0f, 1.0f - k / 19.0f, static_cast<float>(k % 4) / 3.0f});
            }
            b.values(c::palette, palette);
            b.value(c::stop_count, stops);
          }};
}

// The nominal LUT alone, or blended with the pushed one read from their pair, with the paper's
// white and the compression.
FunctionCase film_profile(bool pushed, const char* name) {
  namespace c = abi::film_profile;
  return {name, c::name, [pushed](Bindings& b) {
            b.lut(c::lut_nominal, 5, 1.0f);
            b.lut(c::lut_pulled, 5, 0.7f);
            b.lut(c::lut_pushed, 5, -0.5f);
            b.lut_pair(c::pair_pushed, c::lut_nominal, c::lut_pushed);
            b.value(c::opacity, 0.8f);
            b.value(c::iso_index, pushed ? 0.5f : 0.0f);
            b.value(c::iso_weight, pushed ? 0.6f : 1.0f);
            b.value(c::compression, pushed);
            b.value(c::compression_impact, 0.7f);
            b.value(c::compensate_paper, pushed);
          }};
}

FunctionCase convolve2_line(float dx, float dy, const char* name) {
  namespace c = abi::convolve2_line;
  return {name, c::name, [=](Bindings& b) {
            b.values(c::weights, std::vector<float>{0.3f, 0.25f, 0.125f, 0.0625f, 0.01f});
            b.values(c::offsets, std::vector<float>{0.0f, 1.6f, 3.25f, 5.5f, 7.9f});
            b.value(c::count, std::int32_t{5});
            b.values(c::direction, std::vector<float>{dx, dy});
          }};
}

// Red through the logarithmic curve and back, green scaled and back, blue kept, alpha filtered
// as it is: each channel split into a plane, blurred along the rows and down the columns, and
// merged, at one edge mode.
FunctionCase convolve_channels(abi::MVLN_EdgeMode edge_mode, const char* name) {
  namespace c = abi::convolve_channels;
  return {name, c::name, [edge_mode](Bindings& b) {
            b.values(c::weights, std::vector<float>{0.25f, 0.5f, 0.25f, 0.1f, 0.2f, 0.4f, 0.2f, 0.1f});
            const c::Transform kept{0.0f, 1.0f, 0, 0, 0};
            c::Channels channels{};
            channels.channel[0] = {0, 3, 3, 5, {6.35f, 1.0f, 1, 0, 0}, {6.35f, 1.0f, 1, 1, 0}};
            channels.channel[1] = {3, 5, 0, 3, {0.0f, 2.0f, 1, 0, 0}, {0.0f, 2.0f, 1, 1, 0}};
            channels.channel[2] = {0, 0, 0, 0, kept, kept};
            channels.channel[3] = {0, 3, 0, 3, kept, kept};
            b.value(c::channels, channels);
            b.value(c::edge_mode, static_cast<std::int32_t>(edge_mode));
          }};
}

// Into a destination `width` times as wide and `height` times as tall as the source.
FunctionCase resample(abi::resample::Mode mode, float width, float height, const char* name) {
  return {name, abi::resample::names[mode], [=](Bindings& b) {
            b.frame(abi::resample::destination, static_cast<std::uint32_t>(width * b.shape.width),
                    static_cast<std::uint32_t>(height * b.shape.height), 2);
          }};
}

const std::vector<FunctionCase>& function_cases() {
  namespace wb = abi::white_balance;
  namespace saturation = abi::film_saturation;
  namespace blend = abi::output_blend;
  namespace vignette = abi::vignette;
  namespace generator = abi::film_grain_generator;
  namespace resampler = abi::film_grain_resampler;
  namespace scan = abi::scan_grain;
  static const std::vector<FunctionCase> cases = {
      {"white balance", wb::name,
       [](Bindings& b) {
         b.value(wb::temperature, 0.5f);
         b.value(wb::tint, -0.3f);
       }},
      colour_head(abi::color_head::Mode::normal, "colour head"),
      colour_head(abi::color_head::Mode::luminosity, "colour head, luminosity"),
      colour_head(abi::color_head::Mode::density, "colour head, density"),
      film_compression(1.0f, "film compression per channel"),
      film_compression(0.0f, "film compression on luminance"),
      film_expand(abi::film_expand::Mode::normal, "film expand"),
      film_expand(abi::film_expand::Mode::luma, "film expand on luma"),
      {"film saturation", saturation::name,
       [](Bindings& b) {
         b.value(saturation::vibrance, 0.4f);
         b.value(saturation::saturation, 0.7f);
       }},
      source_boost(true, "source boost with the developer"),
      source_boost(false, "source boost, exposure only"),
      {"output blend", blend::name,
       [](Bindings& b) {
         b.frame(blend::input, 3);
         b.value(blend::opacity, 0.4f);
       }},
      {"vignette", vignette::name,
       [](Bindings& b) {
         b.value(vignette::centre, vignette::Centre{0.4f, 0.6f});
         b.value(vignette::inner_radius, 0.2f);
         b.value(vignette::outer_radius, 0.9f);
         b.value(vignette::exposure, -1.5f);
         b.value(vignette::shape, 0.3f);
         b.value(vignette::opacity, 0.9f);
       }},
      gate_weave(0.97f, 0.003f, -0.004f, 0.003f, "gate weave, projector"),
      gate_weave(0.9f, 0.02f, 0.01f, -0.03f, "gate weave, hand-held"),
      gate_weave(1.6f, 0.1f, -0.05f, 0.6f, "gate weave, turned far"),
      false_colour(5, "false colour, 5 stops"),
      false_colour(17, "false colour, 17 stops"),
      film_profile(false, "film profile, nominal"),
      film_profile(true, "film profile, pushed, paper and compression"),
      convolve2_line(1.0f, 0.0f, "fast blur along the rows"),
      convolve2_line(0.0f, 1.0f, "fast blur down the columns"),
      convolve_channels(abi::MVLN_EdgeMode_Clamp, "channels blurred, edges clamped"),
      convolve_channels(abi::MVLN_EdgeMode_Mirror, "channels blurred, edges mirrored"),
      resample(abi::resample::box_average, 0.5f, 0.5f, "box average, reduced"),
      resample(abi::resample::bicubic, 1.7f, 1.4f, "bicubic, enlarged"),
      {"grain generator", generator::name,
       [](Bindings& b) {
         b.value(generator::option_a, std::int32_t{1});
         b.value(generator::cluster_size, 1.6f);
         b.value(generator::scale, 1.0f);
         b.value(generator::option_b, std::int32_t{1});
         b.value(generator::color, 0.5f);
         b.value(generator::rotation, 0.0f);
         b.value(generator::seed, 0.25f);
       }},
      {"grain laid on the frame", resampler::name,
       [](Bindings& b) {
         b.table.textures[resampler::destination] = b.table.textures[resampler::image];
         b.frame(resampler::grain, 4);
         b.value(resampler::scale, 1.3f);
         b.value(resampler::amount, 0.5f);
         b.value(resampler::shadows, 0.6f);
         b.value(resampler::midtones, 1.0f);
         b.value(resampler::highlights, 0.3f);
       }},
      {"scan grain", scan::name,
       [](Bindings& b) {
         b.table.textures[scan::destination] = b.table.textures[scan::image];
         b.value(scan::grain_size, 1.5f);
         b.value(scan::amount, 0.5f);
         b.value(scan::shadows, 0.6f);
         b.value(scan::midtones, 1.0f);
         b.value(scan::highlights, 0.3f);
         b.value(scan::cluster_size, 2.0f);
         b.value(scan::option_b, std::int32_t{1});
         b.value(scan::color, 0.5f);
         b.value(scan::rotation, 0.0f);
         b.value(scan::seed, 0.75f);
       }},
  };
  return cases;
}

// What one case wrote on one shape: the destination's bytes, padding included, and whether they
// changed (a function that refused its arguments would leave both forms alike).
struct Written {
  std::string name;
  std::size_t bytes_per_row;
  std::string bytes;
  bool changed;
};

std::string bytes_of(const TextureArgument& texture) {
  return {reinterpret_cast<const char*>(texture.data), texture.bytes_per_image * texture.depth};
}

std::vector<Written> run_every_case() {
  std::vector<Written> written;
  for (const FunctionCase& c : function_cases()) {
    const FunctionEntry* entry = find_function(builtin_function_table(), c.function);
    if (entry == nullptr) throw std::runtime_error(std::string("no function ") + c.function);
    for (const Shape& shape : shapes) {
      Bindings b(shape);
      b.frame(0, 1);
      b.frame(1, 2);
      c.bind(b);
      const TextureArgument& destination = b.table.textures[1];
      const std::string before = bytes_of(destination);
      entry->run(b.table, Grid{destination.width, destination.height, 1});
      std::string after = bytes_of(destination);
      const bool changed = after != before;
      written.push_back({std::string(c.name) + ", " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             (shape.format == PixelFormat::rgba16_float ? " halves" : " floats"),
                         destination.bytes_per_row, std::move(after), changed});
    }
  }
  return written;
}

TEST(FunctionWidthsChild, DISABLED_RunsEveryCaseInTheNarrowForms) {
  ASSERT_FALSE(fast::wide_vectors());
  std::string report;
  for (const Written& w : run_every_case()) report += w.bytes;
  ASSERT_TRUE(test::write_report(report));
}

TEST(FunctionWidths, EveryFunctionWritesTheBitsOfItsNarrowForms) {
  if (!fast::wide_vectors()) GTEST_SKIP() << "only the 8-lane forms run here";
  const std::vector<Written> wide = run_every_case();
  const test::ChildRun narrow = test::run_in_child("FunctionWidthsChild.DISABLED_RunsEveryCaseInTheNarrowForms",
                                                   {{"MORVALEN_NARROW_VECTORS", "1"}});
  ASSERT_EQ(narrow.exit_code, 0) << narrow.output;
  std::size_t at = 0;
  for (const Written& w : wide) {
    EXPECT_TRUE(w.changed) << w.name << ": nothing written";
    ASSERT_LE(at + w.bytes.size(), narrow.report.size()) << "the narrow run wrote less, from " << w.name;
    const std::string_view other(narrow.report.data() + at, w.bytes.size());
    at += w.bytes.size();
    const auto differ = std::mismatch(w.bytes.begin(), w.bytes.end(), other.begin(), other.end());
    if (differ.first == w.bytes.end()) continue;
    const auto offset = static_cast<std::size_t>(differ.first - w.bytes.begin());
    ADD_FAILURE() << w.name << ": byte " << offset % w.bytes_per_row << " of row " << offset / w.bytes_per_row
                  << " differs";
  }
  EXPECT_EQ(at, narrow.report.size()) << "the narrow run wrote more";
}

}  // namespace
}  // namespace morvalen::shaders
