/*
 * Produces JPEG bytes in memory with libjpeg for decoder tests. write_jpeg applies a JpegRecipe to
 * the compressor and feeds it a synthetic row pattern one line at a time. jpeg_recipe and
 * one_scan_per_component build the recipes and scan scripts it consumes.
 */
#include "support/JpegWriter.h"

#include <cstdlib>
#include <stdexcept>

namespace morvalen::test {

namespace {

// Replaces libjpeg's error exit: the library's formatted message is thrown as a
// std::runtime_error, so a bad recipe surfaces as an exception in the test.
[[noreturn]] void throw_error(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  throw std::runtime_error(message);
}

}  // namespace

std::vector<std::uint8_t> write_jpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = throw_error;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
  cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
  cinfo.input_components = recipe.components;
  cinfo.in_color_space = recipe.colour;
  // The colour space must be set before jpeg_set_defaults, and every setting after it overrides
  // those defaults.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = recipe.restart_rows;
  if (recipe.components == 3) {
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = recipe.luma_sampling;
  }
  if (recipe.progressive) jpeg_simple_progression(&cinfo);
  // A custom script is assigned after jpeg_simple_progression, so it replaces libjpeg's own; it
  // points into recipe.scans, which must live until compression ends.
  if (!recipe.scans.empty()) {
    cinfo.scan_info = recipe.scans.data();
    cinfo.num_scans = static_cast<int>(recipe.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.width * recipe.components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<JSAMPLE>((i * 5 + cinfo.next_scanline * 9 + (i % recipe.components) * 60) & 0xFF);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The buffer and size set up by jpeg_mem_dest are final only after jpeg_finish_compress, and
  // libjpeg allocated the buffer, so it is freed here.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

std::vector<jpeg_scan_info> one_scan_per_component(int components, bool progressive) {
  std::vector<jpeg_scan_info> scans;
  for (const bool ac : progressive ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
    for (int c = 0; c < components; ++c) {
      jpeg_scan_info scan{};
      scan.comps_in_scan = 1;
      scan.component_index[0] = c;
      scan.Ss = ac ? 1 : 0;
      // Progressive DC scans cover coefficient 0 only and AC scans cover 1 to 63, while sequential
      // scans cover 0 to 63; three progressive components give six scans.
      scan.Se = progressive && !ac ? 0 : 63;
      scans.push_back(scan);
    }
  }
  return scans;
}

JpegRecipe jpeg_recipe(int width, int height, int components) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.components = components;
  recipe.colour = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  return recipe;
}

}  // namespace morvalen::test
