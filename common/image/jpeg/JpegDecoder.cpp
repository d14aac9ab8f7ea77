#include "common/image/jpeg/JpegDecoder.h"

#include <jerror.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "common/image/jpeg/JpegReader.h"
#include "common/image/jpeg/JpegWorkingMemory.h"

namespace morvalen::image_codecs::jpeg {

namespace {

// The header read up to the first scan and what it declares; libjpeg jumps back here on an
// error. Nothing in this function has a destructor, so that the jump skips none.
bool read_header(Reader& reader, ImageInfo& info) {
  if (setjmp(reader.jump())) return false;
  if (!reader.read_header()) return false;
  const j_decompress_ptr cinfo = reader.cinfo();
  info.format = ImageFormat::jpeg;
  info.width = cinfo->image_width;
  info.height = cinfo->image_height;
  info.channels = static_cast<unsigned>(cinfo->num_components);
  info.bits = static_cast<unsigned>(cinfo->data_precision);
  info.arithmetic = cinfo->arith_code != 0;
  info.working_bytes = working_bytes(*cinfo, jpeg_has_multiple_scans(cinfo) != 0);
  return true;
}

// CMYK as OpenCV's reader turns it into BGR.
void cmyk_to_bgr(const JSAMPLE* cmyk, std::uint8_t* bgr, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    bgr[2] = static_cast<std::uint8_t>(k - ((255 - cmyk[0]) * k >> 8));
    bgr[1] = static_cast<std::uint8_t>(k - ((255 - cmyk[1]) * k >> 8));
    bgr[0] = static_cast<std::uint8_t>(k - ((255 - cmyk[2]) * k >> 8));
  }
}

// Every scan line into `image` (through `cmyk_row` for four components) and the rest of the data
// to the end of the image. A file of several scans is absorbed whole as the decompression starts,
// and one in which a component had no scan is refused before a row is made. Nothing in this
// function has a destructor, so that libjpeg's jump skips none.
bool read_image(Reader& reader, cv::Mat& image, JSAMPLE* cmyk_row, std::uint64_t working_bytes) {
  j_decompress_ptr cinfo = reader.cinfo();
  if (setjmp(reader.jump())) return false;
  cinfo->mem->max_memory_to_use = static_cast<long>(working_bytes);
  const bool cmyk = cinfo->num_components == 4;
  cinfo->out_color_space = image.channels() == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(cinfo);
  if (!reader.every_component_scanned()) {
    reader.note_reason("a component has no scan of its own");
    return false;
  }
  if (cinfo->output_width != static_cast<JDIMENSION>(image.cols) ||
      cinfo->output_height != static_cast<JDIMENSION>(image.rows) ||
      cinfo->output_components != (cmyk ? 4 : image.channels())) {
    reader.note_reason("unexpected output layout");
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JSAMPROW row = cmyk ? cmyk_row : image.ptr(y);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    if (cmyk) cmyk_to_bgr(cmyk_row, image.ptr(y), static_cast<std::size_t>(image.cols));
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Whether libjpeg stopped at a form of JPEG that it does not decode: 12-bit samples (the only
// precision besides 8 that a process libjpeg knows allows) or a process it does not know (the
// lossless and hierarchical ones).
bool stopped_at_form_not_read(Reader& reader) {
  const int code = reader.reports().code;
  return (code == JERR_BAD_PRECISION && reader.cinfo()->data_precision == 12) || code == JERR_SOF_UNSUPPORTED;
}

// Why libjpeg or this code ended a reading held to `held`: the file has more scans than are read;
// libjpeg found the machine short of memory, would have needed more than its limit (a backing
// store, which this build of libjpeg has none of), met a form it does not decode, or else found
// the data damaged, in its words.
std::unexpected<Refusal> refused(Reader& reader, MemoryHeld held) {
  const Reports& reports = reader.reports();
  if (reports.beyond_max_scans) {
    return std::unexpected("the JPEG has more than the " + std::to_string(max_scans) + " scans an image is read with");
  }
  if (stopped_at_form_not_read(reader)) {
    return std::unexpected(
        not_read(ImageFormat::jpeg, std::string("data libjpeg cannot decode (libjpeg: ") + reports.message + ")"));
  }
  switch (reports.code) {
    case JERR_OUT_OF_MEMORY:
      return std::unexpected(out_of_memory(ImageFormat::jpeg, held));
    case JERR_NO_BACKING_STORE:
      return std::unexpected(beyond(ImageFormat::jpeg, held));
    default:
      return std::unexpected(damaged(ImageFormat::jpeg, "libjpeg", reports.message));
  }
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  ImageInfo info;
  if (!read_header(reader, info)) return refused(reader, header_allowance);
  return info;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  const MemoryHeld held = declared_working_memory(inspected.working_bytes);
  Reader reader(bytes);
  ImageInfo found;
  if (!read_header(reader, found)) return refused(reader, held);
  if (const auto difference = differs_from_inspection(inspected, found)) return std::unexpected(*difference);
  const int channels = reader.cinfo()->num_components > 1 ? 3 : 1;
  cv::Mat image(static_cast<int>(inspected.height), static_cast<int>(inspected.width), CV_8UC(channels));
  std::vector<JSAMPLE> cmyk_row(reader.cinfo()->num_components == 4 ? inspected.width * 4 : 0);
  if (!read_image(reader, image, cmyk_row.data(), inspected.working_bytes)) {
    return refused(reader, held);
  }
  return image;
}

}  // namespace morvalen::image_codecs::jpeg
