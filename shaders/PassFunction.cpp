// "kernel_morvalen_pass": writes the source (index 0) into the destination (index 1).
// Of equal size, each texel is copied: bytes as they are when the formats agree, else through
// float4 into the destination's format. Of other sizes, each destination texel takes the
// linear sample of the source at its centre in normalised coordinates (a 2:1 reduction is
// then the mean of each 2x2 block).
#include <algorithm>
#include <cstring>

#include "shaders/ComputeFunction.h"
#include "shaders/Registry.h"
#include "shaders/Sampler.h"

namespace morvalen::shaders {

namespace {

class Pass {
public:
  static constexpr ArgumentInfo arguments[] = {{"source", 0, ArgumentType::texture},
                                               {"destination", 1, ArgumentType::texture}};

  Pass(const Arguments& args, const Grid& grid)
      : source_(args.texture(0)),
        destination_(args.output(1)),
        grid_(grid),
        same_size_(source_.same_size(destination_)),
        same_bytes_(same_size_ && source_.format() == destination_.format()),
        in_place_(same_bytes_ && source_.data() == destination_.data()),
        columns_(std::min<std::size_t>(grid.width, destination_.width())) {}

  void operator()(RowRange rows) const {
    if (in_place_ || columns_ == 0) return;
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      if (same_bytes_) {
        std::memcpy(destination_.row(y, z), source_.row(y, z), columns_ * destination_.bytes_per_texel());
      } else {
        convert_row(y, z);
      }
    }
  }

private:
  static constexpr std::size_t chunk = 256;

  void convert_row(std::size_t y, std::size_t z) const {
    alignas(32) float4 texels[chunk];
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(destination_.height());
    const float w = (static_cast<float>(z) + 0.5f) / static_cast<float>(destination_.depth());
    for (std::size_t x0 = 0; x0 < columns_; x0 += chunk) {
      const std::size_t count = std::min(chunk, columns_ - x0);
      if (same_size_) {
        source_.read_row(texels, count, x0, y, z);
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          const float u = (static_cast<float>(x0 + i) + 0.5f) / static_cast<float>(destination_.width());
          texels[i] = sample(source_, Filter::linear, float3{u, v, w});
        }
      }
      destination_.write_row(texels, count, x0, y, z);
    }
  }

  Texture source_;
  Texture destination_;
  Grid grid_;
  bool same_size_;
  bool same_bytes_;
  bool in_place_;
  std::size_t columns_;
};

}  // namespace

constinit const FunctionEntry kernel_morvalen_pass = function_entry<Pass>("kernel_morvalen_pass");

}  // namespace morvalen::shaders
