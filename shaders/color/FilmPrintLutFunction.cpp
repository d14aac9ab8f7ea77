// "kernel_film_print_lut": bakes the print model into the print LUT. Each texel of the identity
// LUT at index 0 holds a working-space colour c; the same texel of the target (index 1) receives
//   (P(c), 1),
// P the print model of PrintModel.h with the settings at indexes 2 to 7. At neutral settings P
// is the identity and the LUT an exact copy of the identity.
#include <cstddef>

#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/color/PrintModel.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::film_print_lut;

class FilmPrintLut : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  FilmPrintLut(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid), model_(print::settings_of(args, arg::settings)) {}

  void operator()(RowRange rows) const {
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      source_.read_row(texels, count, x0, y, z);
      model_(texels, count);
      for (std::size_t i = 0; i < count; ++i) texels[i].w = 1.0f;
    });
  }

private:
  print::Model model_;
};

}  // namespace

constinit const FunctionEntry kernel_film_print_lut = function_entry<FilmPrintLut>(arg::name);

}  // namespace morvalen::shaders
