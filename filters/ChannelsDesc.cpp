/*
 * Derives per-channel plane sizes from an image extent and a scale, hashes a channel description,
 * and swaps a transform's direction so that a merge undoes a split.
 */
#include "filters/ChannelsDesc.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "filters/ChannelsHolder.h"

namespace morvalen {

namespace {

// Clamps before the cast: NaN and values at or below 0 give 0, and 2^64 or more gives the maximum,
// so the cast never sees a value out of range.
std::uint64_t saturating_u64(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::shared_ptr<ChannelsHolder> ChannelsDesc::make(const void* command_queue, const Active& active) const {
  return ChannelsHolder::Make(command_queue, *this, active);
}

std::uint64_t ChannelsDesc::get_hash() const {
  std::uint64_t hash = static_cast<std::uint64_t>(width) * 1000000000u + static_cast<std::uint64_t>(height) * 10000000u;
  for (std::size_t c = 0; c < scale.size(); ++c) {
    const float t = scale[c].x * 10000.0f + scale[c].y * 100.0f;
    // Each term is shifted left by its channel index. With every scale at 1.0, t is 10100, so the
    // channels add 10100, 20200, 40400 and 80800.
    hash += saturating_u64(t) << c;
  }
  return hash;
}

std::size_t plane_extent(std::size_t extent, float scale) {
  const float plane = std::floor(static_cast<float>(extent) * scale);
  // The negated test also sends NaN to 0.
  if (!(plane >= 1.0f)) return 0;
  if (plane >= 2147483648.0f) {  // planes are bound as int
    throw std::out_of_range("channel plane extent out of range: " + std::to_string(extent) + " at scale " +
                            std::to_string(scale));
  }
  return static_cast<std::size_t>(plane);
}

std::int32_t reversed_direction(std::int32_t direction) {
  if (direction == 0) return 1;
  if (direction == 1) return 0;
  return 2;
}

}  // namespace morvalen
