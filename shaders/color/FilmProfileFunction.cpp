// "kernel_morvalen_film_profile": a film or print stock applied to the source (index 0). With
// L0, L1, L2 the tetrahedral look-ups in the stock's three LUTs (indexes 2 to 4: the stock at its
// nominal speed, pulled and pushed), for the colour c the destination (index 1) receives
//   f(c)  = w · L0(c) + (1 − w) · L±(c)    ISO: w the ISO weight (index 7), L± = L1 for an ISO
//                                          index (index 6) below 0, else L2; w = 1 at index 0
//   f     = f / f(1, 1, 1)                 paper compensation (index 10): the stock's white,
//                                          per channel (channels whose white is below 1e-6 stay)
//   f     = mix(f, n(f), a)               compression (index 8) of impact a ∈ [0, 1]
//                                          (index 9): the highlights above 0.8 rolled off
//                                          towards 1 by n (shaders/color/RollOff.h)
//   out   = (mix(c, f, o), alpha of c)     opacity o ∈ [0, 1] (index 5).
// Settings that are not finite count as their neutral values (ISO index 0, weight 1, impact 0,
// opacity 1). Without the nominal LUT bound the source is copied; a missing pulled or pushed
// LUT stands in for the nominal one. Where the nominal LUT and the one beside it come also node by
// node in one texture (indexes 11 and 12, pulled and pushed), both are read from there.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shaders/abi/color/FilmProfile.h"
#include "shaders/color/StockFinish.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_profile;

float finite_in(float value, float neutral, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

class FilmProfile : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmProfile(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        has_lut_(args.has_texture(arg::lut_nominal)),
        nominal_(lut(args, arg::lut_nominal, source_)),
        side_(lut(args, pulled(args) ? arg::lut_pulled : arg::lut_pushed, nominal_)),
        pair_(args.has_texture(pulled(args) ? arg::lut_pulled : arg::lut_pushed)
                  ? lut(args, pulled(args) ? arg::pair_pulled : arg::pair_pushed, nominal_)
                  : nominal_),
        weight_(finite_in(args.value<float>(arg::iso_weight), 1.0f, 0.0f, 1.0f)),
        opacity_(finite_in(args.value<float>(arg::opacity), 1.0f, 0.0f, 1.0f)),
        impact_(args.value<std::uint8_t>(arg::compression) != 0
                    ? finite_in(args.value<float>(arg::compression_impact), 0.0f, 0.0f, 1.0f)
                    : 0.0f),
        finish_(weight_, opacity_, impact_, float3{1.0f, 1.0f, 1.0f}) {
    if (has_lut_ && args.value<std::uint8_t>(arg::compensate_paper) != 0) {
      const float4 one{1.0f, 1.0f, 1.0f, 1.0f};
      float4 response;
      stock(&one, &response, 1);
      const float3 white = map(rgb(response), [](float w) { return w > 1e-6f ? w : 1.0f; });
      finish_ = StockFinish(weight_, opacity_, impact_, white);
    }
  }

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      if (!has_lut_) return;
      alignas(64) float4 film[row_chunk];  // the nominal response, then the finished one
      if (weight_ == 1.0f) {
        lookup_lut3d_row(nominal_, texels, film, count);
        return finish_(texels, film, nullptr, count, wide_);
      }
      alignas(64) float4 side[row_chunk];
      lookup_lut3d_pair(pair_, nominal_, side_, texels, film, side, count);
      finish_(texels, film, side, count, wide_);
    });
  }

private:
  static Texture lut(const Arguments& args, std::uint32_t index, const Texture& otherwise) {
    return args.has_texture(index) ? args.texture(index) : otherwise;
  }

  // Whether the ISO index takes the pulled stock rather than the pushed one.
  static bool pulled(const Arguments& args) {
    const float iso_index = args.value<float>(arg::iso_index);
    return std::isfinite(iso_index) && iso_index < 0.0f;
  }

  // The stock's response f(c) of each texel's colour into `film`.
  void stock(const float4* texels, float4* film, std::size_t count) const {
    if (weight_ == 1.0f) return lookup_lut3d_row(nominal_, texels, film, count);
    alignas(32) float4 side[row_chunk];
    lookup_lut3d_rows(nominal_, side_, texels, film, side, count);
    for (std::size_t i = 0; i < count; ++i) film[i] = mix(side[i], film[i], weight_);
  }

  bool has_lut_;
  Texture nominal_;
  Texture side_;
  Texture pair_;  // the nominal and side LUTs node by node, when bound; else the nominal one
  float weight_;
  float opacity_;
  float impact_;
  StockFinish finish_;
  bool wide_ = fast::wide_vectors();
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_film_profile = function_entry<FilmProfile>(arg::name);

}  // namespace morvalen::shaders
