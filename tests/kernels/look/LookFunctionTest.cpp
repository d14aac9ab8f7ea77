// The per-pixel maths of the look functions: neutral settings copy the source bit for bit, a
// setting a hair from neutral changes it by a hair, each moves the picture the way its name says,
// and no setting, however wild, makes a value that is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gpu/CommandEncoder.h"
#include "gpu/GpuFixture.h"
#include "gpu/Kernel.h"
#include "shaders/abi/kernels/look/ColorHead.h"
#include "shaders/abi/kernels/look/FilmCompression.h"
#include "shaders/abi/kernels/look/FilmExpand.h"
#include "shaders/abi/kernels/look/FilmSaturation.h"
#include "shaders/abi/kernels/look/OutputBlend.h"
#include "shaders/abi/kernels/look/SourceBoost.h"
#include "shaders/abi/kernels/look/Vignette.h"
#include "shaders/abi/kernels/look/WhiteBalance.h"
#include "shaders/runtime/Half.h"

namespace morvalen {
namespace {

namespace abi = shaders::abi;

// Builds small float frames on the GPU, runs one look kernel over each with a list of typed
// settings, reads the result back as RGBA floats and checks it. A `Values` list gives each setting
// a buffer index and a kind. `run` binds them in the kernel's setup block, along with an optional
// second texture at the output blend's input slot, and writes into a fresh texture with the
// source's description. `neutral_cases` is the shared table the first four tests walk: each entry
// names a kernel, its neutral settings and one setting to move. Colour checks work in light, the
// encoded value raised to `gamma` with its sign kept, so negative texels give negative light.
constexpr float gamma = 2.2f;

// One value bound at a buffer index.
struct Value {
  std::uint32_t index;
  // Picks the type `run` binds: float, int, bool, or a float2 built from `x` and `y`. Every kind
  // keeps its number in `x`.
  enum class Kind { real, integer, flag, centre } kind;
  float x;
  // Read only for `centre`; the other helpers leave it at 0.
  float y = 0.0f;
};

Value real(std::uint32_t index, float v) { return {index, Value::Kind::real, v}; }
// The int is kept as a float in `x`, and `run` casts it back to int when binding.
Value integer(std::uint32_t index, int v) { return {index, Value::Kind::integer, static_cast<float>(v)}; }
// A flag is 1 or 0 in `x`; `run` binds any non-zero `x` as true.
Value flag(std::uint32_t index, bool v) { return {index, Value::Kind::flag, v ? 1.0f : 0.0f}; }
// Always binds at the vignette's centre index, whatever kernel it is passed to.
Value centre(float x, float y) { return {abi::vignette::centre, Value::Kind::centre, x, y}; }

using Values = std::vector<Value>;

// `values` with the one at `index` replaced.
Values changed(Values values, std::uint32_t index, float x) {
  // The list is taken by value and the copy is returned, so a shared case table is never altered.
  // Every entry with that index is replaced, and if none has it the list comes back as it was,
  // with nothing added.
  for (Value& v : values) {
    if (v.index == index) v.x = x;
  }
  return values;
}

// Four packed floats, so `texels_of` can copy rgba32float texels straight into it.
struct Rgba {
  float r, g, b, a;
};

// Decodes an encoded value to light with exponent 2.2 and mirrors negatives: light(-0.5) is
// -(0.5^2.2), about -0.218.
float light(float v) { return std::copysign(std::pow(std::fabs(v), gamma), v); }
// Inverse of `light`: encoded(0.18) is about 0.459, the pivot the source boost test uses.
float encoded(float v) { return std::copysign(std::pow(std::fabs(v), 1.0f / gamma), v); }
// Weights decoded light with the Rec. 709 coefficients, which sum to 1, so a neutral grey's
// luminance equals its own light.
float luminance(const Rgba& c) { return 0.2126f * light(c.r) + 0.7152f * light(c.g) + 0.0722f * light(c.b); }

// Fixture helpers that turn float vectors into textures, run one named kernel on them and read the
// texels back.
class LookFunctionTest : public test::GpuTest {
protected:
  // Texels of every kind the chain may hold: greys from below 0 to above 1, colours, extremes.
  static std::vector<float> mixed_texels(std::size_t width, std::size_t height) {
    std::vector<float> t;
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        // u runs from 0 to 1 across a row. Width must be at least 2: with width 1 this divides 0
        // by 0.
        const float u = static_cast<float>(x) / static_cast<float>(width - 1);
        // Red spans -0.1 to 1.3, so grey texels fall below black and rise above white. At width
        // 37, x = 18 gives u = 0.5 and r = 0.6.
        const float r = -0.1f + 1.4f * u;
        // Even rows put red in green as well; odd rows give green a sine that shifts from row to
        // row.
        const float g = (y % 2 == 0) ? r : 0.3f + 0.4f * std::sin(3.0f * u + static_cast<float>(y));
        // Rows divisible by 3 repeat red in blue, and the others fall from 0.9 to 0.1. Row 0 is
        // therefore fully grey.
        const float b = (y % 3 == 0) ? r : 0.9f - 0.8f * u;
        // Alpha is 0.25 plus 0.05 per row (0.45 on row 4), so any kernel that alters alpha shows
        // up.
        t.insert(t.end(), {r, g, b, 0.25f + 0.05f * static_cast<float>(y)});
      }
    }
    return t;
  }

  std::shared_ptr<TextureHolder> frame(const std::vector<float>& texels, std::size_t width, std::size_t height,
                                       TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    // The data is always uploaded as rgba32float. For another format the pass kernel copies it
    // into a texture of that format, so the frame holds values at that format's precision.
    const auto full = texture(desc(width, height), test::bytes_of(texels));
    if (format == TextureDesc::rgba32float) return full;
    const auto converted = desc(width, height, format).make(queue());
    Kernel(queue(), "kernel_morvalen_pass", full, converted, true, "").process();
    return converted;
  }

  std::shared_ptr<TextureHolder> grey(float v, std::size_t width, std::size_t height) const {
    std::vector<float> t;
    for (std::size_t i = 0; i < width * height; ++i) t.insert(t.end(), {v, v, v, 1.0f});
    return frame(t, width, height);
  }

  std::shared_ptr<TextureHolder> run(const std::string& name, const std::shared_ptr<TextureHolder>& source,
                                     const Values& values,
                                     const std::shared_ptr<TextureHolder>& second = nullptr) const {
    // The destination has the source's size and format, so stored bytes can be compared directly.
    const auto destination = source->get_desc().make(queue());
    Kernel kernel(queue(), name, source, destination, true, "");
    // `values` and `second` are captured by reference, so the block must not outlive this call.
    kernel.setup_block = [&](CommandEncoder& encoder) {
      // Every test that passes a second picture passes it to every kernel, not only the blend,
      // always at the blend's input index.
      if (second) encoder.set(second, abi::output_blend::input);
      for (const Value& v : values) {
        switch (v.kind) {
          case Value::Kind::real:
            encoder.set(v.x, static_cast<int>(v.index));
            break;
          case Value::Kind::integer:
            // The float kept in `x` is truncated back to the int it was made from.
            encoder.set(static_cast<int>(v.x), static_cast<int>(v.index));
            break;
          case Value::Kind::flag:
            // Any non-zero value, NaN included, binds as true.
            encoder.set(v.x != 0.0f, static_cast<int>(v.index));
            break;
          case Value::Kind::centre:
            encoder.set(math::float2{v.x, v.y}, static_cast<int>(v.index));
            break;
        }
      }
      return CommandEncoder::Size{};
    };
    kernel.process();
    return destination;
  }

  static std::vector<Rgba> texels_of(const TextureHolder& texture) {
    // The byte count must be a multiple of 16 for this to cover every texel. Half-float results
    // are first widened by the pass kernel, as the half/float test does.
    const auto bytes = stored(texture);
    std::vector<Rgba> t(bytes.size() / sizeof(Rgba));
    std::memcpy(t.data(), bytes.data(), t.size() * sizeof(Rgba));
    return t;
  }
};

// A function with its settings at neutral, and the index of one setting with a value a hair away.
struct Neutral {
  const char* name;
  const char* function;
  Values values;
  // Index of the setting the tests replace; if it is missing from `values`, `changed` leaves the
  // list untouched.
  std::uint32_t nudged;
  // The replacement value, not an offset: it sits a hair from the neutral value, e.g. 1 - 1e-4
  // where neutral is 1.
  float nudge;
};

const std::vector<Neutral>& neutral_cases() {
  namespace wb = abi::white_balance;
  namespace vg = abi::vignette;
  namespace ch = abi::color_head;
  namespace fe = abi::film_expand;
  namespace fs = abi::film_saturation;
  namespace sb = abi::source_boost;
  namespace fc = abi::film_compression;
  namespace ob = abi::output_blend;
  // Preserve exposure is 1 here, unlike the colour head test's own neutral list.
  static const Values head = {real(ch::yellow, 0),   real(ch::magenta, 0),           real(ch::cyan, 0),
                              real(ch::strength, 1), real(ch::preserve_exposure, 1), real(ch::shadows, 0),
                              real(ch::midtones, 0), real(ch::highlights, 0),        real(ch::opacity, 1),
                              integer(ch::mode, 0)};
  // The centre and radii are not at their plainest values; exposure 0 and opacity 1 are what keep
  // this stage neutral.
  static const Values vignette = {centre(0.4f, 0.6f),       real(vg::inner_radius, 0.1f), real(vg::outer_radius, 0.8f),
                                  real(vg::exposure, 0.0f), real(vg::shape, 0.3f),        real(vg::opacity, 1.0f)};
  static const Values boost = {real(sb::exposure, 0),       real(sb::contrast, 0),    real(sb::midtone_point, 0.2f),
                               real(sb::color_contrast, 1), real(sb::color_boost, 0), flag(sb::developer, true)};
  static const Values compression = {real(fc::impact, 0), real(fc::range, 0.3f), real(fc::white_point, 1.0f),
                                     real(fc::color_density, 0.5f)};
  static const Values expand = {real(fe::black, 0), real(fe::white, 1), real(fe::impact, 1), integer(fe::mode, 0)};
  // Some cases stay neutral through one setting while another is off neutral: opacity 0 masks
  // exposure -1, impact 0 masks black 0.2, and the developer switched off masks contrast 0.5.
  // Their nudges check that the masking setting, or the one still active, acts smoothly.
  static const std::vector<Neutral> all = {
      {"white balance", wb::name, {real(wb::temperature, 0), real(wb::tint, 0)}, wb::temperature, 1e-4f},
      {"white balance tint", wb::name, {real(wb::temperature, 0), real(wb::tint, 0)}, wb::tint, -1e-4f},
      {"vignette without exposure", vg::name, vignette, vg::exposure, -1e-4f},
      {"vignette without opacity", vg::name, changed(changed(vignette, vg::exposure, -1.0f), vg::opacity, 0.0f),
       vg::opacity, 1e-4f},
      {"colour head", ch::name, head, ch::cyan, 1e-4f},
      {"colour head toning", ch::name, head, ch::highlights, 1e-4f},
      {"colour head keeping density", ch::name, changed(head, ch::mode, 2), ch::yellow, -1e-4f},
      {"film expand", fe::name, expand, fe::black, 1e-4f},
      {"film expand on luma", fe::name, changed(expand, fe::mode, 1), fe::white, 1.0f - 1e-4f},
      {"film expand without impact", fe::name, changed(changed(expand, fe::black, 0.2f), fe::impact, 0), fe::impact,
       1e-4f},
      {"film saturation", fs::name, {real(fs::vibrance, 0), real(fs::saturation, 1)}, fs::saturation, 1.0f - 1e-4f},
      {"film saturation vibrance", fs::name, {real(fs::vibrance, 0), real(fs::saturation, 1)}, fs::vibrance, 1e-4f},
      {"source boost", sb::name, boost, sb::exposure, 1e-4f},
      {"source boost contrast", sb::name, boost, sb::contrast, 1e-4f},
      {"source boost colour", sb::name, boost, sb::color_boost, -1e-4f},
      {"source boost without developer", sb::name, changed(changed(boost, sb::contrast, 0.5f), sb::developer, 0),
       sb::exposure, 1e-4f},
      {"film compression", fc::name, compression, fc::impact, 1e-4f},
      {"output blend", ob::name, {real(ob::opacity, 1)}, ob::opacity, 1.0f - 1e-4f},
  };
  return all;
}

TEST_F(LookFunctionTest, NeutralSettingsCopyTheSourceBitForBit) {
  // The half frame already holds rounded values, and a neutral stage must hand them back
  // unchanged, without rounding them again.
  for (const auto format : {TextureDesc::rgba32float, TextureDesc::rgba16float}) {
    const auto source = frame(mixed_texels(37, 5), 37, 5, format);
    // The blend gets a grey as its second picture; at opacity 1 its result must still be the
    // source exactly.
    const auto other = grey(0.3f, 37, 5);
    for (const Neutral& c : neutral_cases()) {
      SCOPED_TRACE(c.name);
      const auto result = run(c.function, source, c.values, other);
      // Raw stored bytes are compared, so any change in the last bit, or in a zero's sign, fails.
      EXPECT_EQ(stored(*result), stored(*source));
    }
  }
}

// Measured in light: the encoding's slope has no bound at black, so near black a hair of light is
// more than a hair of the encoded value.
TEST_F(LookFunctionTest, ASettingAHairFromNeutralChangesThePictureByAHair) {
  const auto source = frame(mixed_texels(37, 5), 37, 5);
  const auto other = grey(0.3f, 37, 5);
  const auto before = texels_of(*source);
  for (const Neutral& c : neutral_cases()) {
    SCOPED_TRACE(c.name);
    // The kernel sees neutral plus or minus 1e-4 for the one nudged setting.
    const auto after = texels_of(*run(c.function, source, changed(c.values, c.nudged, c.nudge), other));
    float largest = 0.0f;
    for (std::size_t i = 0; i < after.size(); ++i) {
      largest = std::max({largest, std::fabs(light(after[i].r) - light(before[i].r)),
                          std::fabs(light(after[i].g) - light(before[i].g)),
                          std::fabs(light(after[i].b) - light(before[i].b)), std::fabs(after[i].a - before[i].a)});
    }
    // 1e-3 is ten times the nudge, so in light the result may move at most about ten times as far
    // as the setting.
    EXPECT_LT(largest, 1e-3f);
  }
}

// Frames of half floats are decoded by look-up and worked on in blocks of a row, frames of floats
// by computation a row at a time: both give the same picture, to the half float's precision. The
// rows are wider than several blocks and of odd length, so that every block and the last texel
// of a row are checked; the blend's input is a picture of its own in the frame's format.
TEST_F(LookFunctionTest, HalfAndFloatFramesGiveTheSamePicture) {
  constexpr std::size_t width = 301, height = 5;
  std::vector<float> texels = mixed_texels(width, height);
  // Both frames start from values already rounded through half, so only the working precision
  // differs between them.
  for (float& t : texels) t = shaders::half_to_float(shaders::float_to_half(t));
  // The blend's input is the same texels in reverse order, so it differs from the source at most
  // texels.
  const std::vector<float> others(texels.rbegin(), texels.rend());
  const auto full = frame(texels, width, height);
  const auto half = frame(texels, width, height, TextureDesc::rgba16float);
  const auto other_full = frame(others, width, height);
  const auto other_half = frame(others, width, height, TextureDesc::rgba16float);
  for (const Neutral& c : neutral_cases()) {
    SCOPED_TRACE(c.name);
    // A nudge below 0.5 in size becomes a strong setting 3000 times larger (1e-4 gives 0.3, -1e-4
    // gives -0.3). Nudges near 1, such as saturation, opacity and white, are set to 0.7 instead.
    const float strong = std::fabs(c.nudge) < 0.5f ? 3000.0f * c.nudge : 0.7f;
    const Values values = changed(c.values, c.nudged, strong);
    const auto expected = texels_of(*run(c.function, full, values, other_full));
    const auto result = run(c.function, half, values, other_half);
    const auto widened = desc(width, height).make(queue());
    // The half result is widened to floats so that both results can be read as Rgba.
    Kernel(queue(), "kernel_morvalen_pass", result, widened, true, "").process();
    const auto got = texels_of(*widened);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const float have[4] = {got[i].r, got[i].g, got[i].b, got[i].a};
      const float want[4] = {expected[i].r, expected[i].g, expected[i].b, expected[i].a};
      for (int k = 0; k < 4; ++k) {
        // The tolerance is 0.1% of the expected value, with a floor of 1e-4: want 2.0 allows
        // 0.002, and want 0.01 allows 1e-4.
        EXPECT_NEAR(have[k], want[k], std::max(1e-3f * std::fabs(want[k]), 1e-4f)) << i << " " << k;
      }
    }
  }
}

// A setting that is NaN counts as its neutral value, so a neutral stage stays a copy; values far
// beyond a slider's range are held to it. Whatever the setting, every value stays finite.
TEST_F(LookFunctionTest, NoSettingMakesAValueThatIsNotFinite) {
  const auto source = frame(mixed_texels(19, 4), 19, 4);
  const auto other = grey(0.3f, 19, 4);
  constexpr float wild[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            0.0f};
  for (const Neutral& c : neutral_cases()) {
    for (const Value& setting : c.values) {
      for (const float w : wild) {
        const bool integral = setting.kind == Value::Kind::integer;
        const bool real_number = setting.kind == Value::Kind::real || setting.kind == Value::Kind::centre;
        // Integer settings cannot hold NaN or infinities, so they get 7 when w > 0 and -3
        // otherwise. NaN compares false, so NaN, -inf, -1e30 and 0 all give -3.
        const Values values = changed(c.values, setting.index, integral ? (w > 0 ? 7.0f : -3.0f) : w);
        const auto result = run(c.function, source, values, other);
        for (const Rgba& t : texels_of(*result)) {
          // ASSERT stops the whole test at the first non-finite texel.
          ASSERT_TRUE(std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b) && std::isfinite(t.a))
              << c.name << ": index " << setting.index << " = " << w;
        }
        // Flags are left out because NaN binds as true. For a centre, only x becomes NaN while y
        // keeps its value.
        if (std::isnan(w) && real_number) {
          EXPECT_EQ(stored(*result), stored(*source)) << c.name << ": index " << setting.index << " = " << w;
        }
      }
    }
  }
}

TEST_F(LookFunctionTest, WhiteBalanceWarmsWithTemperatureAndTurnsMagentaWithTint) {
  namespace wb = abi::white_balance;
  const auto source = grey(0.5f, 4, 2);
  const auto balance = [&](float temperature, float tint) {
    // Only the first texel is read; the source is one uniform grey.
    return texels_of(*run(wb::name, source, {real(wb::temperature, temperature), real(wb::tint, tint)}))[0];
  };
  // Starting at 0 means the first ratio only has to be positive.
  float previous_ratio = 0.0f;
  for (const float t : {-0.8f, -0.4f, -0.1f, 0.1f, 0.4f, 0.8f}) {
    const Rgba c = balance(t, 0.0f);
    const float ratio = c.r / c.b;
    EXPECT_GT(ratio, previous_ratio) << t;
    // Red must exceed blue exactly when the temperature is positive, and the ratio must rise
    // strictly with each step.
    EXPECT_EQ(t > 0.0f, c.r > c.b) << t;
    previous_ratio = ratio;
  }
  const Rgba magenta = balance(0.0f, 0.5f);
  EXPECT_LT(magenta.g, magenta.r);
  EXPECT_LT(magenta.g, magenta.b);
  const Rgba green = balance(0.0f, -0.5f);
  EXPECT_GT(green.g, green.r);
  EXPECT_GT(green.g, green.b);
}

TEST_F(LookFunctionTest, VignetteDarkensOnlyBeyondItsInnerRadius) {
  namespace vg = abi::vignette;
  constexpr std::size_t width = 64, height = 36;
  const float v = 0.6f;
  const auto result = texels_of(*run(vg::name, grey(v, width, height),
                                     {centre(0.5f, 0.5f), real(vg::inner_radius, 0.3f), real(vg::outer_radius, 0.7f),
                                      real(vg::exposure, -1.0f), real(vg::shape, 0.0f), real(vg::opacity, 1.0f)}));
  // Row-major index into the read-back texels.
  const auto at = [&](std::size_t x, std::size_t y) { return result[y * width + x]; };
  // A texel's distance from the centre in half diagonals.
  const auto reach = [&](std::size_t x, std::size_t y) {
    // The centre (0.5, 0.5) of a 64×36 frame is at 32, 18. Half the diagonal is about 36.7 texels,
    // so reach 0.3 is about 11 texels out.
    return std::hypot(x + 0.5f - 32.0f, y + 0.5f - 18.0f) / (0.5f * std::hypot(64.0f, 36.0f));
  };
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const Rgba c = at(x, y);
      // Red equal to blue: the grey keeps its neutral colour.
      EXPECT_EQ(c.r, c.b);
      EXPECT_LE(c.r, v);
      if (reach(x, y) < 0.3f) {
        EXPECT_EQ(c.r, v) << x << " " << y;
      }
      if (reach(x, y) > 0.7f) {
        // Beyond the outer radius the full exposure of -1 halves the light: 0.6 decodes to about
        // 0.325 and must become about 0.162.
        EXPECT_NEAR(light(c.r), 0.5f * light(v), 1e-5f) << x << " " << y;
      }
    }
  }
  // Darker further out along a row.
  for (std::size_t x = 33; x < width; ++x) EXPECT_LE(at(x, 18).r, at(x - 1, 18).r);
  // The corner lies at reach about 0.98, fully darkened, yet its alpha of 1 must stay.
  EXPECT_EQ(at(0, 0).a, 1.0f);
}

TEST_F(LookFunctionTest, ColorHeadLightsAddDensityToTheChannelTheyFilter) {
  namespace ch = abi::color_head;
  // Preserve exposure is 0 here, so a filter's change is not rebalanced across the other channels.
  const Values neutral = {real(ch::yellow, 0),   real(ch::magenta, 0),           real(ch::cyan, 0),
                          real(ch::strength, 1), real(ch::preserve_exposure, 0), real(ch::shadows, 0),
                          real(ch::midtones, 0), real(ch::highlights, 0),        real(ch::opacity, 1),
                          integer(ch::mode, 0)};
  const float v = 0.5f;
  const auto source = grey(v, 4, 2);
  const auto head = [&](const Values& values) { return texels_of(*run(ch::name, source, values))[0]; };

  // More cyan lowers red by 0.3 · cyan in density; the other channels keep their light.
  const Rgba cyan = head(changed(neutral, ch::cyan, 0.5f));
  // Cyan 0.5 gives density 0.15, so red's light is scaled by 10^-0.15, about 0.708.
  EXPECT_NEAR(light(cyan.r), light(v) * std::pow(10.0f, -0.15f), 1e-5f);
  EXPECT_FLOAT_EQ(cyan.g, v);
  EXPECT_FLOAT_EQ(cyan.b, v);
  const Rgba yellow = head(changed(neutral, ch::yellow, 0.5f));
  // Yellow filters blue, and negative magenta gives green more light.
  EXPECT_LT(yellow.b, v);
  EXPECT_FLOAT_EQ(yellow.r, v);
  const Rgba magenta = head(changed(neutral, ch::magenta, -0.5f));
  EXPECT_GT(magenta.g, v);

  // Preserving exposure keeps the grey's luminance; keeping density keeps its mean density.
  const Rgba preserved = head(changed(changed(neutral, ch::cyan, 0.8f), ch::preserve_exposure, 1.0f));
  EXPECT_LT(preserved.r, v);
  EXPECT_NEAR(luminance(preserved), light(v), 1e-5f);
  const Rgba balanced = head(changed(changed(neutral, ch::cyan, 0.8f), ch::mode, 2));
  // The sum of log10 light over the three channels is held at that of the grey: 3·2.2·log10(0.5),
  // about -1.987.
  EXPECT_NEAR(std::log10(light(balanced.r)) + std::log10(light(balanced.g)) + std::log10(light(balanced.b)),
              3.0f * std::log10(light(v)), 1e-4f);

  // Half the opacity mixes half the change into the light.
  const Rgba half = head(changed(changed(neutral, ch::cyan, 0.5f), ch::opacity, 0.5f));
  // In numbers: light(0.5) is about 0.218 and the full cyan change takes red to about 0.154, so
  // half opacity gives about 0.186.
  EXPECT_NEAR(light(half.r), 0.5f * (light(v) + light(cyan.r)), 1e-5f);

  // Warm shadows: a dark grey turns warm, white is left as it is.
  std::vector<float> ramp;
  // A dark grey 0.1 and a white 1.0, side by side in one 2×1 frame.
  for (const float g : {0.1f, 1.0f}) ramp.insert(ramp.end(), {g, g, g, 1.0f});
  const auto toned = texels_of(*run(ch::name, frame(ramp, 2, 1), changed(neutral, ch::shadows, 0.8f)));
  EXPECT_GT(toned[0].r, toned[0].g);
  EXPECT_GT(toned[0].g, toned[0].b);
  // White must stay at 1 in red and blue to within 1e-6.
  EXPECT_NEAR(toned[1].r, 1.0f, 1e-6f);
  EXPECT_NEAR(toned[1].b, 1.0f, 1e-6f);
}

TEST_F(LookFunctionTest, FilmExpandMovesTheBlackAndWhitePoints) {
  namespace fe = abi::film_expand;
  std::vector<float> texels;
  for (const float g : {0.0f, 0.1f, 0.5f, 0.9f, 1.2f}) texels.insert(texels.end(), {g, g, g, 1.0f});
  texels.insert(texels.end(), {0.8f, 0.4f, 0.2f, 1.0f});
  const auto source = frame(texels, 6, 1);
  const Values values = {real(fe::black, 0.1f), real(fe::white, 0.9f), real(fe::impact, 1), integer(fe::mode, 0)};
  const auto stretched = texels_of(*run(fe::name, source, values));
  const float greys[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.2f};
  // Black 0.1 and white 0.9 map g to (g - 0.1)/0.8, even outside the range: 0 goes to -0.125 and
  // 1.2 to 1.375.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(stretched[i].r, (greys[i] - 0.1f) / 0.8f, 1e-6f) << i;
  // Per channel the colour differences grow; on luma they stay.
  EXPECT_NEAR(stretched[5].r - stretched[5].b, 0.6f / 0.8f, 1e-6f);
  const auto on_luma = texels_of(*run(fe::name, source, changed(values, fe::mode, 1)));
  // On luma every channel moves by the same amount, so the 0.6 gap stays; a grey ends up where it
  // does per channel.
  EXPECT_NEAR(on_luma[5].r - on_luma[5].b, 0.6f, 1e-6f);
  EXPECT_NEAR(on_luma[2].r, stretched[2].r, 1e-6f);
  // Half the impact moves the points half way.
  const auto half = texels_of(*run(fe::name, source, changed(values, fe::impact, 0.5f)));
  // Impact 0.5 puts black at 0.05 and white at 0.95, a span of 0.9, so 0.5 maps to 0.45/0.9 = 0.5.
  EXPECT_NEAR(half[2].r, (0.5f - 0.05f) / 0.9f, 1e-6f);
}

TEST_F(LookFunctionTest, SaturationScalesColourAboutTheLuminance) {
  namespace fs = abi::film_saturation;
  // Two colour texels; the second has alpha 0.5 so that alpha passing through is checked.
  const std::vector<float> texels = {0.8f, 0.4f, 0.2f, 1.0f, 0.1f, 0.6f, 0.9f, 0.5f};
  const auto source = frame(texels, 2, 1);
  const auto before = texels_of(*source);
  const auto grey_result = texels_of(*run(fs::name, source, {real(fs::vibrance, 0), real(fs::saturation, 0)}));
  const auto half = texels_of(*run(fs::name, source, {real(fs::vibrance, 0), real(fs::saturation, 0.5f)}));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(grey_result[i].r, grey_result[i].g, 1e-6f);
    EXPECT_NEAR(grey_result[i].g, grey_result[i].b, 1e-6f);
    EXPECT_NEAR(luminance(grey_result[i]), luminance(before[i]), 1e-5f);
    EXPECT_NEAR(luminance(half[i]), luminance(before[i]), 1e-5f);
    // Saturation 0.5 halves the red-minus-blue difference measured in light, while luminance
    // stays.
    EXPECT_NEAR(light(half[i].r) - light(half[i].b), 0.5f * (light(before[i].r) - light(before[i].b)), 1e-5f);
    EXPECT_EQ(half[i].a, before[i].a);
  }
}

TEST_F(LookFunctionTest, SourceBoostScalesLightAndTurnsContrastAboutThePivot) {
  namespace sb = abi::source_boost;
  // About 0.459; contrast must leave this grey where it is.
  const float pivot = encoded(0.18f);
  std::vector<float> texels;
  for (const float g : {0.1f, pivot, 0.8f}) texels.insert(texels.end(), {g, g, g, 1.0f});
  texels.insert(texels.end(), {0.7f, 0.5f, 0.3f, 1.0f});
  const auto source = frame(texels, 4, 1);
  // Midtone point is 0 here, not the 0.2 of the neutral table.
  const Values neutral = {real(sb::exposure, 0),       real(sb::contrast, 0),    real(sb::midtone_point, 0),
                          real(sb::color_contrast, 1), real(sb::color_boost, 0), flag(sb::developer, true)};
  const auto brighter = texels_of(*run(sb::name, source, changed(neutral, sb::exposure, 1.0f)));
  // Exposure 1 doubles the light, one stop.
  EXPECT_NEAR(light(brighter[2].g), 2.0f * light(0.8f), 1e-5f);
  const auto harder = texels_of(*run(sb::name, source, changed(neutral, sb::contrast, 0.5f)));
  EXPECT_LT(harder[0].r, 0.1f);
  EXPECT_NEAR(harder[1].r, pivot, 1e-5f);
  EXPECT_GT(harder[2].r, 0.8f);
  // Red minus blue is 0.7 - 0.3 = 0.4 in the source; per-channel contrast must widen it.
  EXPECT_GT(harder[3].r - harder[3].b, 0.4f);  // per channel: colour deepens with contrast
  const auto on_luminance =
      texels_of(*run(sb::name, source, changed(changed(neutral, sb::contrast, 0.5f), sb::color_contrast, 0.0f)));
  const float ratio = light(on_luminance[3].r) / light(on_luminance[3].b);
  // The red-to-blue light ratio is (0.7/0.3)^2.2, about 6.45, with or without contrast.
  EXPECT_NEAR(ratio, light(0.7f) / light(0.3f), 1e-3f);  // on luminance: chromaticity kept
  // The developer switched off leaves only the exposure.
  const auto off = texels_of(*run(sb::name, source, changed(changed(neutral, sb::contrast, 0.5f), sb::developer, 0)));
  // Exposure is 0, so with the developer off the texel comes back exactly.
  EXPECT_EQ(off[0].r, 0.1f);
}

TEST_F(LookFunctionTest, CompressionRollsHighlightsOffBelowTheWhitePoint) {
  namespace fc = abi::film_compression;
  std::vector<float> texels;
  const float greys[] = {0.2f, 0.69f, 0.75f, 0.9f, 1.0f, 1.5f, 4.0f};
  for (const float g : greys) texels.insert(texels.end(), {g, g, g, 1.0f});
  const auto result = texels_of(
      *run(fc::name, frame(texels, 7, 1),
           {real(fc::impact, 1), real(fc::range, 0.3f), real(fc::white_point, 1.0f), real(fc::color_density, 1.0f)}));
  // 0.69 sits just under 1 - 0.3 and 0.75 just over; the lower values must come through exactly.
  EXPECT_EQ(result[0].r, 0.2f);
  EXPECT_EQ(result[1].r, 0.69f);
  for (std::size_t i = 2; i < 7; ++i) {
    EXPECT_LT(result[i].r, greys[i]) << i;
    // Each compressed grey stays above the one before it, so the order of the greys is kept.
    EXPECT_GT(result[i].r, result[i - 1].r) << i;
    EXPECT_LT(result[i].r, 1.0f) << i;
  }
  // On luma the colour of a bright texel is kept.
  const auto bright = frame({1.6f, 1.2f, 0.8f, 1.0f}, 1, 1);
  const auto kept = texels_of(*run(
      fc::name, bright,
      {real(fc::impact, 1), real(fc::range, 0.3f), real(fc::white_point, 1.0f), real(fc::color_density, 0.0f)}))[0];
  // Red over blue is 1.6/0.8 = 2 in the source, and colour density 0 must keep that ratio.
  EXPECT_NEAR(kept.r / kept.b, 2.0f, 1e-5f);
  EXPECT_LT(kept.r, 1.6f);
}

TEST_F(LookFunctionTest, OutputBlendMixesLight) {
  namespace ob = abi::output_blend;
  const auto processed = grey(0.8f, 3, 2);
  const auto input = grey(0.2f, 6, 4);  // another size: resampled to the destination's
  const auto half = texels_of(*run(ob::name, processed, {real(ob::opacity, 0.5f)}, input))[0];
  // Opacity 0.5 averages the two lights, light(0.8) ≈ 0.612 and light(0.2) ≈ 0.029, to about
  // 0.320.
  EXPECT_NEAR(light(half.g), 0.5f * (light(0.8f) + light(0.2f)), 1e-5f);
  // Opacity 0 gives back the input, resampled to 3×2, as grey 0.2.
  EXPECT_NEAR(texels_of(*run(ob::name, processed, {real(ob::opacity, 0.0f)}, input))[0].g, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace morvalen
