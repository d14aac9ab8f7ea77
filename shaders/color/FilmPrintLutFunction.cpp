// "kernel_film_print_lut": bakes the print model into the print LUT. Each texel of the identity
// LUT at index 0 holds a working-space colour c (taken as linear exposure, mid grey at p = 0.18);
// the same texel of the target (index 1) receives (P(c), 1):
//   1. printer light (every exposure model but 100): E = c · 2^e, e the exposure in stops;
//   2. colour density d: E = Y + (1 + d)(E − Y) with Y the Rec.709 luminance of E, then E ≥ 0
//      (a print holds no negative light, and the power below needs none);
//   3. tonal contrast t: E = p · (E / p)^(1 + t), a power about mid grey;
//   4. with print film emulation, the print's characteristic curve per channel: with
//      x = log10 E, the density D(x) = Dmin + R / (1 + exp(4(x − log10 p) / R)) of a print whose
//      density range is R = print_density − Dmin (Dmin = 0.06), normalised so that mid grey stays
//      mid grey, E = p · 10^(D(log10 p) − D(x)) = p · 10^((R/2) · tanh(2(x − log10 p) / R)):
//      slope 1 in log-log at mid grey, toe and shoulder rolling off to p · 10^(∓R/2);
//   5. exposure model 100 (a gain of the printed result): E = E · 2^e.
// Without emulation and with e = d = t = 0 every step is skipped: P is the identity. P is
// continuous in every slider and monotonic in exposure; values above 65504, the largest half
// float, are held there. Non-finite settings count as neutral,
// and the settings are held in ranges that keep every step finite (e in [−16, 16], t in
// [−0.9, 2], d in [−1, 2], print density in [Dmin + 0.5, 8], neutral 4).
#include <algorithm>
#include <cmath>

#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_print_lut;

constexpr float mid_grey = 0.18f;
constexpr float base_density = 0.06f;
// The largest value a half-float print LUT holds.
constexpr float largest = 65504.0f;

float setting(float value, float neutral, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

class FilmPrintLut : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmPrintLut(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        gain_(std::exp2(setting(args.value<float>(arg::exposure), 0.0f, -16.0f, 16.0f))),
        emulation_(args.value<std::uint8_t>(arg::print_film_emulation) != 0),
        contrast_(1.0f + setting(args.value<float>(arg::tonal_contrast), 0.0f, -0.9f, 2.0f)),
        half_range_(0.5f *
                    (setting(args.value<float>(arg::print_density), 4.0f, base_density + 0.5f, 8.0f) - base_density)),
        color_(1.0f + setting(args.value<float>(arg::color_density), 0.0f, -1.0f, 2.0f)),
        gain_after_(args.value<std::int32_t>(arg::print_model) == arg::model_after_print) {}

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      for (std::size_t i = 0; i < count; ++i) {
        texels[i] = make_float4(min(print(rgb(texels[i])), float3{largest, largest, largest}), 1.0f);
      }
    });
  }

private:
  float3 print(float3 c) const {
    if (!gain_after_ && gain_ != 1.0f) c = c * gain_;
    if (color_ != 1.0f) {
      const float luminance = dot(c, float3{0.2126f, 0.7152f, 0.0722f});
      const float3 y{luminance, luminance, luminance};
      c = max(y + (c - y) * color_, float3{0.0f, 0.0f, 0.0f});
    }
    if (contrast_ != 1.0f) {
      c = map(c, [this](float v) { return mid_grey * std::pow(std::max(v, 0.0f) / mid_grey, contrast_); });
    }
    if (emulation_) {
      c = map(c, [this](float v) {
        const float x = std::log10(std::max(v, 1e-10f)) - std::log10(mid_grey);
        return mid_grey * std::pow(10.0f, half_range_ * std::tanh(x / half_range_));
      });
    }
    if (gain_after_ && gain_ != 1.0f) c = c * gain_;
    return c;
  }

  float gain_;
  bool emulation_;
  float contrast_;
  float half_range_;
  float color_;
  bool gain_after_;
};

}  // namespace

constinit const FunctionEntry kernel_film_print_lut = function_entry<FilmPrintLut>(arg::name);

}  // namespace morvalen::shaders
