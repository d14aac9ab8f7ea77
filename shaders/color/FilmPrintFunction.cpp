// "kernel_film_print": the print applied to the frame with strength s (index 3, held in [0, 1],
// non-finite as 0): for the source colour c (index 0), the destination (index 1) receives
//   (mix(c, P(c), s), alpha of c),
// P the tetrahedral look-up of c in the print LUT (index 2). At s = 0 the source is copied.
#include <algorithm>
#include <cmath>

#include "shaders/abi/color/FilmPrint.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_print;

class FilmPrint : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmPrint(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid), lut_(args.texture(arg::lut)), strength_(args.value<float>(arg::strength)) {
    strength_ = std::isfinite(strength_) ? std::clamp(strength_, 0.0f, 1.0f) : 0.0f;
  }

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      if (strength_ == 0.0f) return;
      if (strength_ == 1.0f) {
        lookup_lut3d_row(lut_, texels, count);
        return;
      }
      alignas(32) float4 printed[row_chunk];
      std::copy_n(texels, count, printed);
      lookup_lut3d_row(lut_, printed, count);
      for (std::size_t i = 0; i < count; ++i) {
        texels[i] = make_float4(mix(rgb(texels[i]), rgb(printed[i]), strength_), texels[i].w);
      }
    });
  }

private:
  Texture lut_;
  float strength_;
};

}  // namespace

constinit const FunctionEntry kernel_film_print = function_entry<FilmPrint>(arg::name);

}  // namespace morvalen::shaders
