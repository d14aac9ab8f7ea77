#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "damage/images/generator/Geometry.h"

namespace morvalen::patchgen {

// One point of a stroke: where it runs, how wide it is there and how bright.
struct StrokePoint {
  Point at;
  double half_width = 0.5;
  double intensity = 1.0;
};

// A grey picture on black, drawn with anti-aliased strokes and filled shapes. Coverage is the
// share of a box filter `softness` pixels wide that a shape covers, so edges fall off to
// exactly zero and the background stays pure black. Shapes combine by taking the brighter
// value, so overlapping parts of one stroke never add up.
class GreyCanvas {
public:
  GreyCanvas(int width, int height, double softness);

  int width() const { return width_; }
  int height() const { return height_; }
  float at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // A polyline whose width and brightness vary linearly between its points.
  void stroke(std::span<const StrokePoint> path);

  // A closed polygon; `shade(point)` gives the brightness at each covered pixel centre.
  template <typename Shade>
  void fill(std::span<const Point> polygon, Shade&& shade) {
    if (polygon.size() < 3) return;
    const Box box = clip(bounds(polygon), softness_);
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
      for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) {
        const Point centre{x + 0.5, y + 0.5};
        const double coverage = polygon_coverage(polygon, centre);
        if (coverage > 0.0) brighten(x, y, coverage * shade(centre));
      }
    }
  }

  // Rows of 8-bit RGB (R = G = B), scaled so that the brightest pixel becomes `peak` (0 to 1).
  // A blank canvas stays black.
  std::vector<std::uint8_t> to_rgb8(double peak) const;

private:
  static Box bounds(std::span<const Point> polygon);
  // The pixel range of `box` grown by `margin`, clipped to the canvas.
  Box clip(Box box, double margin) const;
  double polygon_coverage(std::span<const Point> polygon, Point centre) const;
  void brighten(int x, int y, double value);

  int width_;
  int height_;
  double softness_;
  std::vector<float> pixels_;
};

}  // namespace morvalen::patchgen
