#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "shaders/runtime/Sampler.h"
#include "shaders/runtime/Texture.h"

// Writes rows of a destination from a source, as the pass function does: of equal size each
// texel is copied (bytes as they are when the formats agree, else through float4 into the
// destination's format); of other sizes each destination texel takes the linear sample of the
// source at its centre in normalised coordinates. A source that is the destination itself
// (same storage, size and format) needs no copy.
namespace morvalen::shaders {

class RowCopy {
public:
  RowCopy(const Texture& source, const Texture& destination, std::size_t columns)
      : source_(source),
        destination_(destination),
        same_size_(source.same_size(destination)),
        same_bytes_(same_size_ && source.format() == destination.format()),
        in_place_(same_bytes_ && source.data() == destination.data()),
        columns_(std::min<std::size_t>(columns, destination.width())) {}

  bool in_place() const { return in_place_; }
  std::size_t columns() const { return columns_; }

  // Row y of slice z; the caller keeps y and z inside the destination.
  void operator()(std::size_t y, std::size_t z) const {
    if (in_place_ || columns_ == 0) return;
    if (same_bytes_) {
      std::memcpy(destination_.row(y, z), source_.row(y, z), columns_ * destination_.bytes_per_texel());
    } else {
      convert(y, z);
    }
  }

private:
  static constexpr std::size_t chunk = 256;

  void convert(std::size_t y, std::size_t z) const {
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
  bool same_size_;
  bool same_bytes_;
  bool in_place_;
  std::size_t columns_;
};

}  // namespace morvalen::shaders
