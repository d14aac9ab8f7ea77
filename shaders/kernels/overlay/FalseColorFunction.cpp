// "kernel_falseColor": each texel of the source (texture 0) written into the destination
// (texture 1) in the colour of one stop of the palette (buffer 2: red, green, blue per stop),
// chosen by its level. The level is the luma of the stream's encoded values,
//   Y' = 0.2126 R' + 0.7152 G' + 0.0722 B' = 0.2126 (R' − G') + 0.0722 (B' − G') + G'
// (Rec. 709 weights; the second form gives a grey its own value exactly),
// read as IRE with full scale at the top of the legal excursion, L = 109 · Y', so that 0 is black
// and 109 full white. The n stops (bytes 3, at most as many as the palette holds) cut 0–109 into
// equal bands, the darkest first: stop k shows levels [109 k / n, 109 (k + 1) / n), that is
//   k = clamp(⌊n · Y'⌋, 0, n − 1),   with NaN as 0.
// Alpha is kept. A source of another size is sampled at the destination's size.
#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/abi/kernels/overlay/FalseColor.h"
#include "shaders/kernels/overlay/FalseColorPalette.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/TexelMap.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::false_color;

class FalseColor {
public:
  static constexpr const auto& arguments = contract::arguments;

  FalseColor(const Arguments& args, const Grid& grid)
      : palette_(
            colours_of(args.buffer<const float>(contract::palette), args.value<std::int32_t>(contract::stop_count))),
        wide_(fast::wide_vectors()),
        source_(args.texture(contract::source)),
        destination_(args.output(contract::destination)),
        grid_(grid),
        rows_(source_, destination_, grid),
        halves_(wide_ && source_.format() == PixelFormat::rgba16_float &&
                destination_.format() == PixelFormat::rgba16_float && source_.same_size(destination_)) {}

  void operator()(RowRange rows) const {
    if (!halves_) {
      return rows_(rows, [this](float4* texels, std::size_t count) { palette_.repaint(texels, count, wide_); });
    }
    // Frames of half floats at one size, with AVX-512: repainted row by row straight on the halves.
    const std::size_t columns = std::min<std::size_t>(grid_.width, destination_.width());
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      palette_.repaint_halves(source_.row(y, z), destination_.row(y, z), columns);
    }
  }

private:
  // The first `requested` stops of the palette (as many as it holds at most), one texel each.
  static std::vector<float4> colours_of(std::span<const float> palette, std::int32_t requested) {
    const std::size_t available = palette.size() / 3;
    if (requested < 1 || available < 1) {
      throw std::runtime_error(std::string(contract::name) + ": " + std::to_string(requested) +
                               " stops of a palette of " + std::to_string(available) + ": at least one is needed");
    }
    std::vector<float4> colours(std::min(static_cast<std::size_t>(requested), available));
    for (std::size_t k = 0; k < colours.size(); ++k)
      colours[k] = {palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], 0};
    return colours;
  }

  FalseColorPalette palette_;
  bool wide_;
  Texture source_;
  Texture destination_;
  Grid grid_;
  TexelMap rows_;
  bool halves_;
};

}  // namespace

constinit const FunctionEntry kernel_falseColor = function_entry<FalseColor>(contract::name);

}  // namespace morvalen::shaders
