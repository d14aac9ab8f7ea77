#include "host/TestFrame.h"

#include <cmath>

#include "shaders/runtime/ParallelRanges.h"

namespace morvalen::host {

namespace {

// A fully saturated hue in [0, 1) as linear RGB.
void hue_to_rgb(float hue, float rgb[3]) {
  for (int c = 0; c < 3; ++c) {
    const float phase = std::fmod(hue + static_cast<float>(c) / 3.0f, 1.0f);
    rgb[c] = std::fmax(0.0f, std::fmin(1.0f, std::fabs(phase * 6.0f - 3.0f) - 1.0f));
  }
}

}  // namespace

std::vector<float> make_test_frame(std::size_t width, std::size_t height) {
  std::vector<float> texels(width * height * 4);
  draw_test_frame(texels.data(), width, height);
  return texels;
}

void draw_test_frame(float* texels, std::size_t width, std::size_t height) {
  const std::size_t strip = height / 8;
  constexpr int grey_steps = 11;
  // Above the strip a column's colour depends only on its hue: worked out once per column, then
  // scaled per row. Rows are drawn in parallel.
  std::vector<float> sweep(3 * width);
  for (std::size_t x = 0; x < width; ++x) {
    hue_to_rgb(static_cast<float>(x) / static_cast<float>(width), &sweep[3 * x]);
  }
  shaders::parallel_ranges(height, 16, [&](std::size_t first_row, std::size_t end_row) {
    for (std::size_t y = first_row; y < end_row; ++y) {
      float* row = texels + y * width * 4;
      const bool in_strip = y >= height - strip;
      const float brightness = 1.0f - static_cast<float>(y) / static_cast<float>(height);
      for (std::size_t x = 0; x < width; ++x) {
        float rgb[3];
        if (in_strip) {
          const float u = static_cast<float>(x) / static_cast<float>(width);
          const float grey = std::floor(u * grey_steps) / (grey_steps - 1);
          rgb[0] = rgb[1] = rgb[2] = grey;
        } else {
          for (int c = 0; c < 3; ++c) rgb[c] = brightness * (0.25f + 0.75f * sweep[3 * x + c]);
        }
        row[4 * x + 0] = rgb[0];
        row[4 * x + 1] = rgb[1];
        row[4 * x + 2] = rgb[2];
        row[4 * x + 3] = 1.0f;
      }
    }
  });
}

}  // namespace morvalen::host
