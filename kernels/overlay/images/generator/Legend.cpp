#include "kernels/overlay/images/generator/Legend.h"

#include <cmath>
#include <string>

namespace morvalen::legendgen {

namespace {

constexpr int canvas_width = 3840;
constexpr int canvas_height = 2160;

// The ramp: rows ramp_top (white, the top level) to ramp_bottom (black, level 0), inclusive.
constexpr int ramp_top = 151;
constexpr int ramp_bottom = 2008;
constexpr int bar_left = 163;
constexpr int bar_right = 223;  // one past the last column
constexpr double top_level = 109.0;

// The panel: columns [0, panel_right), rows [panel_top, panel_bottom).
constexpr int panel_right = 163;
constexpr int panel_top = 105;
constexpr int panel_bottom = 2055;
constexpr Rgba panel_colour{127, 127, 127, 129};
constexpr Rgba white{255, 255, 255, 255};

// Ticks end at the panel's right edge: labelled ones long and thick, those of every tenth level
// between them short and thin. Labels end a small gap left of the long ticks.
constexpr int major_tick_length = 30;
constexpr int major_tick_thickness = 5;
constexpr int minor_tick_length = 14;
constexpr int minor_tick_thickness = 3;
constexpr int label_gap = 7;
constexpr int label_scale = 6;

// The row where the ramp shows `level`.
int row_of(double level) {
  return ramp_bottom - static_cast<int>(std::lround(level / top_level * (ramp_bottom - ramp_top)));
}

void tick(RgbaCanvas& canvas, double level, int length, int thickness) {
  const int top = row_of(level) - thickness / 2;
  canvas.fill(panel_right - length, top, panel_right, top + thickness, white);
}

void label(RgbaCanvas& canvas, double level) {
  const std::string text = std::to_string(static_cast<int>(level));
  const int right = panel_right - major_tick_length - label_gap;
  const int height = 7 * label_scale;
  canvas.text(text, right - text_width(text.size(), label_scale), row_of(level) - height / 2, label_scale, white);
}

}  // namespace

RgbaCanvas draw_gradient() {
  RgbaCanvas canvas(canvas_width, canvas_height);
  for (int y = ramp_top; y <= ramp_bottom; ++y) {
    const double share = static_cast<double>(ramp_bottom - y) / (ramp_bottom - ramp_top);
    const auto grey = static_cast<std::uint8_t>(std::lround(255.0 * share));
    canvas.fill(bar_left, y, bar_right, y + 1, Rgba{grey, grey, grey, 255});
  }
  return canvas;
}

RgbaCanvas draw_scale() {
  RgbaCanvas canvas(canvas_width, canvas_height);
  canvas.fill(0, panel_top, panel_right, panel_bottom, panel_colour);
  for (int level = 10; level <= 100; level += 10) {
    if (level != 50) tick(canvas, level, minor_tick_length, minor_tick_thickness);
  }
  for (const double level : {0.0, 50.0, top_level}) {
    tick(canvas, level, major_tick_length, major_tick_thickness);
    label(canvas, level);
  }
  return canvas;
}

}  // namespace morvalen::legendgen
