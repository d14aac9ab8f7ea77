#include "common/image/JpegDecoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

namespace morvalen::image_codecs::jpeg {

namespace {

// Encoders write a dozen scans or so; each scan costs a pass over the whole image, however little
// it holds. TurboJPEG stops at the same count.
constexpr int max_scans = 500;

// libjpeg's tables, state and the per-component row buffers of its upsampling and colour
// conversion, with room to spare: a fixed part and one per pixel of a row.
constexpr std::uint64_t library_state = 1 << 20;
constexpr std::uint64_t row_buffer_bytes_per_column = 512;

// The warnings that leave every pixel as the file sets it: bytes skipped between markers, and
// metadata libjpeg cannot use. Every other warning reports corrupt or missing image data.
constexpr int harmless_warnings[] = {JWRN_EXTRANEOUS_DATA, JWRN_JFIF_MAJOR, JWRN_ADOBE_XFORM, JWRN_BOGUS_ICC};

// libjpeg's error manager with where to jump back to and the message that ended the reading.
struct Session {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

Session& session_of(j_common_ptr cinfo) { return *reinterpret_cast<Session*>(cinfo->err); }

[[noreturn]] void stop(j_common_ptr cinfo) {
  Session& session = session_of(cinfo);
  (*cinfo->err->format_message)(cinfo, session.message);
  std::longjmp(session.jump, 1);
}

// Warnings of corrupt data end the reading as errors do; trace messages and harmless warnings
// are not shown.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (std::ranges::find(harmless_warnings, cinfo->err->msg_code) != std::end(harmless_warnings)) return;
  stop(cinfo);
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > max_scans) {
    Session& session = session_of(cinfo);
    std::snprintf(session.message, sizeof session.message, "more than %d scans", max_scans);
    std::longjmp(session.jump, 1);
  }
}

// A decompressor over the bytes, destroyed on every path.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    cinfo_.err = jpeg_std_error(&session_.manager);
    session_.manager.error_exit = stop;
    session_.manager.emit_message = on_message;
    session_.manager.output_message = on_output;
    session_.progress.progress_monitor = on_progress;
    session_.message[0] = '\0';
  }
  ~Reader() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  j_decompress_ptr cinfo() { return &cinfo_; }
  Session& session() { return session_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  void mark_created() { created_ = true; }

private:
  std::span<const std::uint8_t> bytes_;
  jpeg_decompress_struct cinfo_{};
  Session session_{};
  bool created_ = false;
};

// The decompressor made and the header read up to the first scan; libjpeg jumps back here on an
// error. Nothing in this function has a destructor, so that the jump skips none.
bool read_header(Reader& reader) {
  if (setjmp(reader.session().jump)) return false;
  jpeg_create_decompress(reader.cinfo());
  reader.mark_created();
  reader.cinfo()->progress = &reader.session().progress;
  jpeg_mem_src(reader.cinfo(), reader.bytes().data(), static_cast<unsigned long>(reader.bytes().size()));
  if (jpeg_read_header(reader.cinfo(), TRUE) != JPEG_HEADER_OK) {
    std::snprintf(reader.session().message, sizeof reader.session().message, "no image, only tables");
    return false;
  }
  return true;
}

// The coefficients of the whole image, which libjpeg keeps for an image of several scans: one
// block of 64 coefficients for every 8×8 samples of each component, rounded up to its sampling
// factors.
std::uint64_t coefficient_bytes(j_decompress_ptr cinfo) {
  if (!jpeg_has_multiple_scans(cinfo)) return 0;
  std::uint64_t bytes = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    const auto round_up = [](std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; };
    bytes += round_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
             round_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
             sizeof(JBLOCK);
  }
  return bytes;
}

ImageInfo info_of(j_decompress_ptr cinfo) {
  ImageInfo info;
  info.format = ImageFormat::jpeg;
  info.width = cinfo->image_width;
  info.height = cinfo->image_height;
  info.channels = static_cast<unsigned>(cinfo->num_components);
  info.bits = static_cast<unsigned>(cinfo->data_precision);
  info.arithmetic = cinfo->arith_code != 0;
  info.working_bytes = library_state + row_buffer_bytes_per_column * info.width * info.channels + coefficient_bytes(cinfo);
  return info;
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
// to the end of the image. Nothing in this function has a destructor, so that libjpeg's jump
// skips none.
bool read_image(Reader& reader, cv::Mat& image, JSAMPLE* cmyk_row, std::uint64_t working_bytes) {
  j_decompress_ptr cinfo = reader.cinfo();
  if (setjmp(reader.session().jump)) return false;
  cinfo->mem->max_memory_to_use = static_cast<long>(working_bytes);
  const bool cmyk = cinfo->num_components == 4;
  cinfo->out_color_space = image.channels() == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != static_cast<JDIMENSION>(image.cols) ||
      cinfo->output_height != static_cast<JDIMENSION>(image.rows) ||
      cinfo->output_components != (cmyk ? 4 : image.channels())) {
    std::snprintf(reader.session().message, sizeof reader.session().message, "unexpected output layout");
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

std::unexpected<Refusal> refused(Reader& reader) {
  return std::unexpected(damaged(ImageFormat::jpeg, "libjpeg", reader.session().message));
}

}  // namespace

bool has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  if (!read_header(reader)) return refused(reader);
  return info_of(reader.cinfo());
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& inspected) {
  Reader reader(bytes);
  if (!read_header(reader)) return refused(reader);
  if (const auto difference = differs_from_inspection(inspected, info_of(reader.cinfo()))) {
    return std::unexpected(*difference);
  }
  const int channels = reader.cinfo()->num_components > 1 ? 3 : 1;
  cv::Mat image(static_cast<int>(inspected.height), static_cast<int>(inspected.width), CV_8UC(channels));
  std::vector<JSAMPLE> cmyk_row(reader.cinfo()->num_components == 4 ? inspected.width * 4 : 0);
  if (!read_image(reader, image, cmyk_row.data(), inspected.working_bytes)) {
    if (reader.cinfo()->err->msg_code == JERR_NO_BACKING_STORE) {
      return std::unexpected(beyond_working_memory(ImageFormat::jpeg, inspected.working_bytes));
    }
    return refused(reader);
  }
  return image;
}

}  // namespace morvalen::image_codecs::jpeg
