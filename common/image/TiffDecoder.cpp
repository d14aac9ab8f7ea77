/*
 * Recognises TIFF files by their byte-order header. inspect and decode refuse every input with the
 * same message.
 */
#include "common/image/TiffDecoder.h"

namespace morvalen::image_codecs::tiff {

bool has_signature(std::span<const std::uint8_t> bytes) {
  // II is followed by 42 in little-endian order, and MM by 42 in big-endian order.
  return bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                               (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t>) { return std::unexpected("TIFF is not read yet"); }

Decoded<cv::Mat> decode(std::span<const std::uint8_t>, const ImageInfo&) {
  return std::unexpected("TIFF is not read yet");
}

}  // namespace morvalen::image_codecs::tiff
