/*
 * Rasterises polylines and polygons into a row-major float buffer, where each pixel keeps the
 * largest value drawn on it, and converts the result to 8-bit RGB. stroke and fill both use bounds
 * and clip to visit only the pixels a shape can reach, and brighten to merge values. Coverage is
 * measured at pixel centres (x + 0.5, y + 0.5).
 */
#include "damage/images/generator/GreyCanvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvalen::patchgen {

GreyCanvas::GreyCanvas(int width, int height, double softness)
    : width_(width), height_(height), softness_(softness), pixels_(static_cast<std::size_t>(width) * height, 0.0f) {}

Box GreyCanvas::bounds(std::span<const Point> polygon) {
  // Starting from an inverted box lets the first point set every side.
  Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
          std::numeric_limits<double>::lowest()};
  for (const Point p : polygon) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x);
    box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

Box GreyCanvas::clip(Box box, double margin) const {
  // Left and top are floored; right and bottom are ceiled plus one; all are clamped to the canvas.
  // This gives the half-open pixel range the loops walk. For example, 3.2..7.6 with margin 1 gives
  // columns 2 up to, but not including, 10.
  return {std::clamp(std::floor(box.left - margin), 0.0, static_cast<double>(width_)),
          std::clamp(std::floor(box.top - margin), 0.0, static_cast<double>(height_)),
          std::clamp(std::ceil(box.right + margin) + 1.0, 0.0, static_cast<double>(width_)),
          std::clamp(std::ceil(box.bottom + margin) + 1.0, 0.0, static_cast<double>(height_))};
}

void GreyCanvas::brighten(int x, int y, double value) {
  float& pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
  // Taking the maximum rather than the sum means the overlap of two segments at a joint is not
  // drawn brighter.
  pixel = std::max(pixel, static_cast<float>(value));
}

void GreyCanvas::stroke(std::span<const StrokePoint> path) {
  const double half_filter = 0.5 * softness_;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const StrokePoint& a = path[i];
    const StrokePoint& b = path[i + 1];
    const Point ab = b.at - a.at;
    // The floor keeps the division finite when both points coincide; t then becomes 0 and the
    // distance is measured to the point.
    const double ab2 = std::max(dot(ab, ab), 1e-12);
    const Point ends[2] = {a.at, b.at};
    const Box box = clip(bounds(ends), std::max(a.half_width, b.half_width) + half_filter);
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
      for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) {
        const Point centre{x + 0.5, y + 0.5};
        // The projection is clamped to the segment, so the distance goes to its nearest point.
        // Each segment therefore ends in a round cap, and joints leave no gaps.
        const double t = std::clamp(dot(centre - a.at, ab) / ab2, 0.0, 1.0);
        const double distance = length(centre - (a.at + ab * t));
        const double half_width = lerp(a.half_width, b.half_width, t);
        // The share of the filter window [d - s/2, d + s/2] inside the band [-w, w].
        const double covered =
            std::min(distance + half_filter, half_width) - std::max(distance - half_filter, -half_width);
        if (covered > 0.0) brighten(x, y, covered / softness_ * lerp(a.intensity, b.intensity, t));
      }
    }
  }
}

double GreyCanvas::polygon_coverage(std::span<const Point> polygon, Point centre) const {
  bool inside = false;
  double nearest = std::numeric_limits<double>::max();
  // An even-odd count of edge crossings to the right of the centre decides inside or outside.
  // Because j trails i, the closing edge from the last point to the first is included. The same
  // loop tracks the distance to the nearest edge.
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point a = polygon[j];
    const Point b = polygon[i];
    if ((a.y > centre.y) != (b.y > centre.y) && centre.x < a.x + (centre.y - a.y) / (b.y - a.y) * (b.x - a.x)) {
      inside = !inside;
    }
    const Point ab = b - a;
    const double t = std::clamp(dot(centre - a, ab) / std::max(dot(ab, ab), 1e-12), 0.0, 1.0);
    nearest = std::min(nearest, length(centre - (a + ab * t)));
  }
  const double signed_distance = inside ? nearest : -nearest;
  // The result is 0.5 on the edge, 1 at softness/2 inside and 0 at softness/2 outside. For
  // example, softness 1.5 at 0.3 inside gives 0.7.
  return std::clamp(signed_distance / softness_ + 0.5, 0.0, 1.0);
}

std::vector<std::uint8_t> GreyCanvas::to_rgb8(double peak) const {
  const float brightest = *std::max_element(pixels_.begin(), pixels_.end());
  // The scale maps the brightest pixel to peak × 255. For example, brightest 0.9 and peak 0.8 give
  // a scale of 226.67, so a pixel of 0.45 becomes floor(102.0 + 0.5) = 102.
  const double scale = brightest > 0.0f ? peak * 255.0 / brightest : 0.0;
  std::vector<std::uint8_t> rgb(pixels_.size() * 3);
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    // Rounds to the nearest level and caps it at 255. Pixels start at 0 and only ever rise, so no
    // level is negative.
    const double level = std::min(255.0, std::floor(pixels_[i] * scale + 0.5));
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<std::uint8_t>(level);
  }
  return rgb;
}

}  // namespace morvalen::patchgen
