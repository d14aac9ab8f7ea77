#include "common/image/jpeg/JpegWorkingMemory.h"

#include "common/image/base/ByteOrder.h"

namespace morvalen::image_codecs::jpeg {

namespace {

// libjpeg's tables, state and the per-component row buffers of its upsampling and colour
// conversion, with room to spare: a fixed part and one per pixel of a row and component.
constexpr std::uint64_t library_state = 1 << 20;
constexpr std::uint64_t row_buffer_bytes_per_column = 512;

// The coefficients of the whole image, which libjpeg keeps for an image of several scans: one
// block of 64 coefficients for every 8×8 samples of each component, rounded up to its sampling
// factors.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    bytes += rounded_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
             rounded_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
             sizeof(JBLOCK);
  }
  return bytes;
}

}  // namespace

std::uint64_t working_bytes(const jpeg_decompress_struct& cinfo, bool multiple_scans) {
  const std::uint64_t rows =
      row_buffer_bytes_per_column * cinfo.image_width * static_cast<std::uint64_t>(cinfo.num_components);
  return library_state + rows + (multiple_scans ? coefficient_bytes(cinfo) : 0);
}

}  // namespace morvalen::image_codecs::jpeg
