#include "common/image/jpeg/JpegReader.h"

#include <jerror.h>

#include <algorithm>

namespace morvalen::image_codecs::jpeg {

namespace {

// The warnings that do not end the reading: metadata libjpeg cannot use, and bytes it skipped
// between markers, which sound files give with padding between their markers, and which damaged
// scan data can leave too (the image then decodes as libjpeg decodes it). Every other warning
// reports corrupt or missing image data.
constexpr int harmless_warnings[] = {JWRN_EXTRANEOUS_DATA, JWRN_JFIF_MAJOR, JWRN_ADOBE_XFORM, JWRN_BOGUS_ICC};

Reader::Handlers& handlers_of(j_common_ptr cinfo) { return *reinterpret_cast<Reader::Handlers*>(cinfo->err); }

[[noreturn]] void stop(j_common_ptr cinfo) {
  Reader::Handlers& handlers = handlers_of(cinfo);
  (*cinfo->err->format_message)(cinfo, handlers.reports.message);
  handlers.reports.code = cinfo->err->msg_code;
  std::longjmp(handlers.jump, 1);
}

// Warnings of corrupt data end the reading as errors do; trace messages and harmless warnings
// are not shown.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (std::ranges::find(harmless_warnings, cinfo->err->msg_code) != std::end(harmless_warnings)) return;
  stop(cinfo);
}

void on_output(j_common_ptr) {}

// The components of the scan libjpeg last met, if it holds their DC coefficients.
void note_scan(j_decompress_ptr cinfo, Reports& reports) {
  if (cinfo->Ss != 0) return;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    reports.components_scanned |= std::uint32_t{1} << cinfo->cur_comp_info[i]->component_index;
  }
}

// libjpeg calls this before each step of its absorbing of a file of several scans into its
// coefficients (jpeg_start_decompress), where a scan's header has always been read before its
// first step, and between the rows it hands out.
void on_progress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  Reader::Handlers& handlers = handlers_of(cinfo);
  if (decompress->input_scan_number > max_scans) {
    handlers.reports.code = 0;
    handlers.reports.beyond_max_scans = true;
    std::longjmp(handlers.jump, 1);
  }
  note_scan(decompress, handlers.reports);
}

}  // namespace

Reader::Reader(std::span<const std::uint8_t> bytes) : source_{bytes} {
  cinfo_.err = jpeg_std_error(&handlers_.manager);
  handlers_.manager.error_exit = stop;
  handlers_.manager.emit_message = on_message;
  handlers_.manager.output_message = on_output;
  handlers_.progress.progress_monitor = on_progress;
}

Reader::~Reader() {
  if (created_) jpeg_destroy_decompress(&cinfo_);
}

bool Reader::read_header() {
  jpeg_create_decompress(&cinfo_);
  created_ = true;
  cinfo_.progress = &handlers_.progress;
  jpeg_mem_src(&cinfo_, source_.bytes.data(), static_cast<unsigned long>(source_.bytes.size()));
  if (jpeg_read_header(&cinfo_, TRUE) != JPEG_HEADER_OK) {
    note_reason("no image, only tables");
    return false;
  }
  note_scan(&cinfo_, handlers_.reports);
  return true;
}

bool Reader::every_component_scanned() const {
  const std::uint32_t every = (std::uint32_t{1} << cinfo_.num_components) - 1;
  return (handlers_.reports.components_scanned & every) == every;
}

void Reader::note_reason(const char* reason) {
  std::snprintf(handlers_.reports.message, sizeof handlers_.reports.message, "%s", reason);
  handlers_.reports.code = 0;
}

}  // namespace morvalen::image_codecs::jpeg
