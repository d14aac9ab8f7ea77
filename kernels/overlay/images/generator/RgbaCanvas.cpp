/*
 * Draws onto a row-major RGBA byte buffer. set writes one pixel and clips it, fill clamps its
 * rectangle to the canvas and calls set for each pixel, and text lays each digit glyph down as
 * scaled squares through fill.
 */
#include "kernels/overlay/images/generator/RgbaCanvas.h"

#include <algorithm>

#include "kernels/overlay/images/generator/DigitFont.h"

namespace morvalen::legendgen {

RgbaCanvas::RgbaCanvas(int width, int height)
    : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * height * 4, 0) {}

void RgbaCanvas::set(int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Four bytes per pixel, row-major; the size_t cast keeps y × width from being computed in int.
  std::uint8_t* p = bytes_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

void RgbaCanvas::fill(int x0, int y0, int x1, int y1, Rgba colour) {
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) set(x, y, colour);
  }
}

void RgbaCanvas::text(std::string_view digits, int x, int y, int scale, Rgba colour) {
  for (const char c : digits) {
    if (const auto glyph = digit_glyph(c)) {
      for (int row = 0; row < glyph_height; ++row) {
        for (int column = 0; column < glyph_width; ++column) {
          // Column 0 reads bit 4 (the leftmost pixel) and column 4 reads bit 0.
          if (((*glyph)[row] >> (glyph_width - 1 - column) & 1) == 0) continue;
          const int px = x + column * scale;
          const int py = y + row * scale;
          fill(px, py, px + scale, py + scale, colour);
        }
      }
    }
    // The pen advances for every character, digit or not, which is what leaves other characters as
    // gaps.
    x += (glyph_width + 1) * scale;
  }
}

int text_width(std::size_t count, int scale) {
  // Each glyph takes (5 + 1) × scale, minus the gap after the last one: 3 glyphs at scale 6 give 3
  // × 36 − 6 = 102.
  return count == 0 ? 0 : static_cast<int>(count) * (glyph_width + 1) * scale - scale;
}

}  // namespace morvalen::legendgen
