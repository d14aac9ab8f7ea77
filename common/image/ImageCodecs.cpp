#include "common/image/ImageCodecs.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "common/EscapedText.h"
#include "common/image/OpenCvEncoder.h"
#include "common/image/jpeg/JpegDecoder.h"
#include "common/image/openexr/OpenExrDecoder.h"
#include "common/image/openexr/OpenExrEncoder.h"
#include "common/image/png/PngDecoder.h"
#include "common/image/tiff/TiffDecoder.h"

namespace morvalen::image_codecs {
namespace {

// OpenCV picks the encoder by the extension in any case.
bool is_openexr_extension(const std::string& extension) {
  return std::ranges::equal(extension, std::string_view(".exr"),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

struct Decoder {
  ImageFormat format;
  bool (*has_signature)(std::span<const std::uint8_t>);
  Decoded<ImageInfo> (*inspect)(std::span<const std::uint8_t>);
  Decoded<cv::Mat> (*decode)(std::span<const std::uint8_t>, const ImageInfo&);
};

constexpr Decoder decoders[] = {
    {ImageFormat::png, png::has_signature, png::inspect, png::decode},
    {ImageFormat::jpeg, jpeg::has_signature, jpeg::inspect, jpeg::decode},
    {ImageFormat::tiff, tiff::has_signature, tiff::inspect, tiff::decode},
    {ImageFormat::openexr, openexr::has_signature, openexr::inspect, openexr::decode},
};

const Decoder* decoder_of(std::span<const std::uint8_t> bytes) {
  const auto found = std::ranges::find_if(decoders, [&](const Decoder& d) { return d.has_signature(bytes); });
  return found == std::end(decoders) ? nullptr : found;
}

constexpr const char* not_an_image = "the data is no PNG, JPEG, TIFF or OpenEXR image";

// The refusal in the words that `words` makes, or, when the machine has no memory left for them,
// no_memory_for_words, which need none: no refusal throws.
template <typename Words>
std::unexpected<Refusal> refused(const Words& words) noexcept {
  try {
    return std::unexpected(Refusal(words()));
  } catch (...) {
    return std::unexpected(Refusal(no_memory_for_words));
  }
}

std::unexpected<Refusal> refused(const char* words) noexcept {
  return refused([&] { return words; });
}

// What the exception being handled refuses: the machine's shortage when an allocation failed (the
// decoders leave that to here for their own buffers and the image's), else the exception in its
// own words (OpenCV's short reason, not its text of several lines).
Refusal refusal_of_exception(ImageFormat format, MemoryHeld held) {
  try {
    throw;
  } catch (const std::exception& error) {
    if (tells_of_failed_allocation(error)) return out_of_memory(format, held);
    return std::string("the ") + format_name(format) + " decoder stopped: " + escaped_text(reason_of(error));
  } catch (...) {
    return std::string("the ") + format_name(format) + " decoder stopped on an unknown exception";
  }
}

// The result of `work`, or the refusal of what it threw: no exception leaves a decoder.
template <typename Work>
auto caught(ImageFormat format, MemoryHeld held, const Work& work) noexcept -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    return refused([&] { return refusal_of_exception(format, held); });
  }
}

}  // namespace

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  const Decoder* decoder = decoder_of(bytes);
  if (decoder == nullptr) return refused(not_an_image);
  auto info = caught(decoder->format, header_allowance, [&] { return decoder->inspect(bytes); });
  if (info && (info->width == 0 || info->height == 0)) return refused("the header declares no pixel");
  return info;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info) {
  const Decoder* decoder = decoder_of(bytes);
  if (decoder == nullptr) return refused(not_an_image);
  if (decoder->format != info.format) return refused("the data is no longer the image inspected");
  auto image =
      caught(info.format, declared_working_memory(info.working_bytes), [&] { return decoder->decode(bytes, info); });
  if (image &&
      (static_cast<std::size_t>(image->cols) != info.width || static_cast<std::size_t>(image->rows) != info.height)) {
    return refused("the image decodes to another size than its header declares");
  }
  return image;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t max_side = std::size_t{1} << 20, max_pixels = std::size_t{1} << 30;
  auto info = inspect(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  if (info->width > max_side || info->height > max_side || info->width * info->height > max_pixels) {
    return refused([&] {
      return "the image is " + std::to_string(info->width) + "x" + std::to_string(info->height) +
             " pixels, beyond what is decoded";
    });
  }
  return decode(bytes, *info);
}

bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters) {
  if (is_openexr_extension(extension)) return openexr::encode(image, encoded);
  return opencv::encode(extension, image, encoded, parameters);
}

}  // namespace morvalen::image_codecs
