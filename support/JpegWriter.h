#pragma once

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <vector>

namespace morvalen::test {

// What libjpeg is asked to write: a smooth gradient of `components` samples a pixel.
struct JpegRecipe {
  int width = 16;
  int height = 16;
  int components = 3;
  J_COLOR_SPACE colour = JCS_RGB;
  bool arithmetic = false;
  bool progressive = false;        // libjpeg's own progressive script
  int luma_sampling = 2;           // horizontal and vertical factor of the first component: 2 is 4:2:0
  int restart_rows = 0;            // restart markers every so many rows of blocks
  std::vector<jpeg_scan_info> scans;  // a scan script of its own, or none
};

std::vector<std::uint8_t> write_jpeg(const JpegRecipe& recipe);

// The recipe of a width × height image of 1 (grey), 3 (RGB) or 4 (CMYK) components.
JpegRecipe jpeg_recipe(int width, int height, int components);

// A script that gives each component scans of its own, in their order: sequential, one scan each
// holding every coefficient, or progressive, the DC scans of every component, then their AC scans.
std::vector<jpeg_scan_info> one_scan_per_component(int components, bool progressive);

}  // namespace morvalen::test
