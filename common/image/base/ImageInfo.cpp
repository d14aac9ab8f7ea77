/*
 * Builds the refusal sentences a user reads from a format's name and a library's reason, and sorts
 * failures: whether a refusal or exception tells of memory running out, and whether a second
 * reading of a header disagrees with inspection. Each memory refusal begins with memory_ran_short,
 * so ran_out_of_memory() recognises it by that prefix alone.
 */
#include "common/image/base/ImageInfo.h"

#include <new>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>

#include "common/EscapedText.h"
#include "common/OutOfMemory.h"

namespace morvalen::image_codecs {

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::png:
      return "PNG";
    case ImageFormat::jpeg:
      return "JPEG";
    case ImageFormat::tiff:
      return "TIFF";
    case ImageFormat::openexr:
      return "OpenEXR";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "";
}

Refusal damaged(ImageFormat format, const char* library, std::string_view reason) {
  std::string refusal = std::string("the ") + format_name(format) + " data is damaged or cut short";
  // An empty reason leaves the bare sentence, "the PNG data is damaged or cut short", with no
  // library named.
  if (!reason.empty()) refusal += std::string(" (") + library + ": " + escaped_text(reason) + ")";
  return refusal;
}

Refusal not_read(ImageFormat format, std::string_view what) {
  return std::string("the ") + format_name(format) + " holds " + escaped_text(what) + ", which is not read";
}

Refusal beyond_working_memory(ImageFormat format, std::uint64_t working_bytes) {
  return std::string("the ") + format_name(format) + " decoder would need more than the " +
         std::to_string(working_bytes) + " bytes of working memory its header declares";
}

Refusal beyond_header_memory(ImageFormat format) {
  // Shifting by 20 turns bytes into megabytes: the 64 << 20 limit reads "64 MB".
  return std::string("reading the ") + format_name(format) + " header would take more than the " +
         std::to_string(inspection_memory_limit >> 20) + " MB of memory a header is read within";
}

Refusal out_of_memory(ImageFormat format, std::uint64_t working_bytes) {
  return std::string(memory_ran_short) + " while the " + format_name(format) + " decoder worked within the " +
         std::to_string(working_bytes) + " bytes of working memory its header declares";
}

Refusal beyond(ImageFormat format, MemoryHeld held) {
  return held.header_allowance ? beyond_header_memory(format) : beyond_working_memory(format, held.bytes);
}

Refusal out_of_memory(ImageFormat format, MemoryHeld held) {
  if (!held.header_allowance) return out_of_memory(format, held.bytes);
  return std::string(memory_ran_short) + " while the " + format_name(format) + " header was read";
}

bool ran_out_of_memory(const Refusal& refusal) {
  // The prefix matches both forms of out_of_memory(); the short words must match whole.
  return refusal.starts_with(memory_ran_short) || refusal == no_memory_for_words;
}

bool tells_of_failed_allocation(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return true;
  const auto* opencv = dynamic_cast<const cv::Exception*>(&error);
  // Other OpenCV error codes are not counted as failed allocations.
  return opencv != nullptr && opencv->code == cv::Error::StsNoMem;
}

std::string reason_of(const std::exception& error) {
  const auto* opencv = dynamic_cast<const cv::Exception*>(&error);
  // cv::Exception's err holds the short reason without the version and file that what() adds.
  return opencv != nullptr ? opencv->err : error.what();
}

std::optional<Refusal> differs_from_inspection(const ImageInfo& inspected, const ImageInfo& found) {
  // A change of format or either dimension is refused whatever the memory need.
  if (found.format != inspected.format || found.width != inspected.width || found.height != inspected.height) {
    return "the header now reads another image than it read before decoding";
  }
  // A smaller need passes; channels, bits and arithmetic are not compared.
  if (found.working_bytes > inspected.working_bytes) return "the decoder now asks for more memory than it declared";
  return std::nullopt;
}

}  // namespace morvalen::image_codecs
