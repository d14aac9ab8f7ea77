#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvalen::overlay {

// The size class of an overlay, by the width of the destination it is drawn on.
enum Resolution : std::uint32_t {
  resolution_1k = 0,  // up to 1024 pixels wide
  resolution_4k = 1,  // up to 4096
  resolution_8k = 2,  // wider
};

// One embedded image of a table.
struct ItemInfo {
  Resolution resolution;
  std::string name;  // carried, never looked at
  const unsigned char* data;
  std::uint64_t length;
};

// The legend images of the false-colour monitor, one entry per size class, in class order:
// 3840 × 2160 8-bit RGBA PNG files, transparent outside their drawing. The gradient holds the
// grey ramp bar, the scale the panel with the ticks and the labels 0, 50 and 109 beside it.
// Filled during static initialisation and never changed afterwards.
extern const std::vector<ItemInfo> false_color_gradients;
extern const std::vector<ItemInfo> false_color_scales;

}  // namespace morvalen::overlay
