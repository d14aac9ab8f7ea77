// "kernel_overlay_image": the source (texture 0) written into the destination (texture 1) with
// the overlay (texture 2) laid over it, its top left corner at the offset (bytes 6, destination
// pixels): destination texel (x, y) shows overlay texel (x + ⌊0.5 − offset.x⌋, y + ⌊0.5 − offset.y⌋),
// the one under its centre. Where that texel exists, with o its colour and
// a = clamp(opacity, 0, 1) · clamp(o.alpha, 0, 1) (opacity: bytes 3),
//   rgb   = source.rgb · (1 − a) + o.rgb · a                       (a straight overlay)
//   rgb   = source.rgb · (1 − a) + o.rgb · clamp(opacity, 0, 1)    (premultiplied, bytes 4 set)
//   alpha = source alpha                (bytes 5 set: the frame keeps its alpha)
//   alpha = a + source alpha · (1 − a)  (otherwise)
// The overlay is a drawing in the frame's own encoding (a legend whose grey levels must arrive
// as they are), so it is laid over the encoded values, not mixed in linear light. Elsewhere, and
// everywhere without an overlay, the destination takes the source as the pass function copies
// it; in place only the texels under the overlay's covered parts are read and written.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "shaders/abi/kernels/overlay/OverlayImage.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowCopy.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::overlay_image;

// Whether the bytes are all zero: eight 32-byte words at a time, then the rest.
bool all_zero(const std::byte* bytes, std::size_t length) {
  std::size_t i = 0;
  for (; i + 256 <= length; i += 256) {
    __m256i any = _mm256_setzero_si256();
    for (std::size_t k = 0; k < 256; k += 32) {
      any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + k)));
    }
    if (!_mm256_testz_si256(any, any)) return false;
  }
  return std::all_of(bytes + i, bytes + length, [](std::byte b) { return b == std::byte{0}; });
}

float unit_clamp(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The overlay texel index that destination texel 0 meets along one axis: ⌊0.5 − offset⌋, held
// well inside 64 bits for any finite offset.
std::int64_t shift_of(float offset) {
  const double shift = std::floor(0.5 - static_cast<double>(offset));
  return static_cast<std::int64_t>(std::clamp(shift, -4294967296.0, 4294967296.0));
}

// The destination range [begin, end) whose texels meet overlay texels [0, size) under a shift,
// within [0, limit).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;

  static Span of(std::int64_t shift, std::uint32_t size, std::size_t limit) {
    const auto low = std::clamp<std::int64_t>(-shift, 0, static_cast<std::int64_t>(limit));
    const auto high =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(size) - shift, low, static_cast<std::int64_t>(limit));
    return {static_cast<std::size_t>(low), static_cast<std::size_t>(high)};
  }
};

class OverlayImage {
public:
  static constexpr const auto& arguments = contract::arguments;

  OverlayImage(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        destination_(args.output(contract::destination)),
        copy_(source_, destination_, grid.width),
        grid_(grid) {
    if (!args.has_texture(contract::overlay)) return;
    const auto offset = args.value<contract::Offset>(contract::offset);
    opacity_ = unit_clamp(args.value<float>(contract::opacity));
    if (!(opacity_ > 0.0f) || !std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    overlay_.emplace(args.texture(contract::overlay));
    premultiplied_ = args.value<std::uint8_t>(contract::premultiplied) != 0;
    keep_alpha_ = args.value<std::uint8_t>(contract::keep_alpha) != 0;
    shift_x_ = shift_of(offset.x);
    shift_y_ = shift_of(offset.y);
    columns_ = Span::of(shift_x_, overlay_->width(), copy_.columns());
    rows_ = Span::of(shift_y_, overlay_->height(), destination_.height());
  }

  void operator()(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      copy_(y, z);
      if (overlay_ && y >= rows_.begin && y < rows_.end) lay_row(y, z);
    }
  }

private:
  static constexpr std::size_t chunk = 256;

  // Lays the overlay's row over destination row (y, z), which already holds the source; chunks
  // the overlay leaves uncovered are not touched.
  void lay_row(std::size_t y, std::size_t z) const {
    alignas(32) float4 over[chunk];
    alignas(32) float4 texels[chunk];
    const auto overlay_y = static_cast<std::size_t>(static_cast<std::int64_t>(y) + shift_y_);
    for (std::size_t x0 = columns_.begin; x0 < columns_.end; x0 += chunk) {
      const std::size_t count = std::min(chunk, columns_.end - x0);
      const auto overlay_x = static_cast<std::size_t>(static_cast<std::int64_t>(x0) + shift_x_);
      // Most of a legend is transparent black: its bytes are scanned, not converted.
      if (all_zero(overlay_->texel(overlay_x, overlay_y), count * overlay_->bytes_per_texel())) continue;
      overlay_->read_row(over, count, overlay_x, overlay_y);
      destination_.read_row(texels, count, x0, y, z);
      for (std::size_t i = 0; i < count; ++i) texels[i] = lay(texels[i], over[i]);
      destination_.write_row(texels, count, x0, y, z);
    }
  }

  float4 lay(float4 d, float4 o) const {
    const float a = opacity_ * unit_clamp(o.w);
    const float keep = 1.0f - a;
    const float weight = premultiplied_ ? opacity_ : a;
    return {d.x * keep + o.x * weight, d.y * keep + o.y * weight, d.z * keep + o.z * weight,
            keep_alpha_ ? d.w : a + d.w * keep};
  }

  Texture source_;
  Texture destination_;
  RowCopy copy_;
  Grid grid_;
  std::optional<Texture> overlay_;
  float opacity_ = 0.0f;
  bool premultiplied_ = false;
  bool keep_alpha_ = false;
  std::int64_t shift_x_ = 0;
  std::int64_t shift_y_ = 0;
  Span columns_;
  Span rows_;
};

}  // namespace

constinit const FunctionEntry kernel_overlay_image = function_entry<OverlayImage>(contract::name);

}  // namespace morvalen::shaders
