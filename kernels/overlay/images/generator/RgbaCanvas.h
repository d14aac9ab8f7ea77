#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvalen::legendgen {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// An 8-bit RGBA picture, transparent black until drawn on. Shapes replace the pixels they cover
// and are clipped to the canvas.
class RgbaCanvas {
public:
  RgbaCanvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows of RGBA bytes, top row first.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  void set(int x, int y, Rgba colour);
  // Columns [x0, x1) of rows [y0, y1).
  void fill(int x0, int y0, int x1, int y1, Rgba colour);
  // A line of digits in the built-in font, each font pixel drawn as a `scale` × `scale` square,
  // with one font pixel between glyphs; (x, y) is the top left corner. Other characters are
  // left as gaps.
  void text(std::string_view digits, int x, int y, int scale, Rgba colour);

private:
  int width_;
  int height_;
  std::vector<std::uint8_t> bytes_;
};

// The width a line of `count` glyphs takes in RgbaCanvas::text at that scale.
int text_width(std::size_t count, int scale);

}  // namespace morvalen::legendgen
