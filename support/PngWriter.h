#pragma once

#include <cstdint>
#include <vector>

namespace morvalen::test {

// What libpng is asked to write: samples that count through their range, in any colour type
// (libpng's numbers: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) and bit depth it allows.
struct PngRecipe {
  int width = 7;
  int height = 5;
  int bit_depth = 8;
  int colour_type = 2;
  bool interlaced = false;
  // A transparent colour (grey, RGB) or the alpha of the first palette entries.
  bool transparency = false;
  // Palette images: the palette's entries (none: as many as the bit depth indexes) and each
  // pixel's index, row after row (none: the writer's own, which a full palette holds). libpng is
  // not asked to check them, so that they may point past the palette.
  int palette_entries = 0;
  std::vector<std::uint8_t> indexes = {};
};

std::vector<std::uint8_t> write_png(const PngRecipe& recipe);

}  // namespace morvalen::test
