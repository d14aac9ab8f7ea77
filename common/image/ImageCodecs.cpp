#include "common/image/ImageCodecs.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/image/JpegDecoder.h"
#include "common/image/OpenCvEncoder.h"
#include "common/image/OpenExrDecoder.h"
#include "common/image/OpenExrEncoder.h"
#include "common/image/PngDecoder.h"
#include "common/image/TiffDecoder.h"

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

}  // namespace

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
  return "";
}

Refusal damaged(ImageFormat format, const char* library, std::string_view reason) {
  std::string refusal = std::string("the ") + format_name(format) + " data is damaged or cut short";
  if (!reason.empty()) refusal += std::string(" (") + library + ": " + std::string(reason) + ")";
  return refusal;
}

Refusal beyond_working_memory(ImageFormat format, std::uint64_t working_bytes) {
  return std::string("the ") + format_name(format) + " decoder would need more than the " +
         std::to_string(working_bytes) + " bytes of working memory its header declares";
}

Refusal out_of_memory(ImageFormat format, std::uint64_t working_bytes) {
  return std::string("the machine ran out of memory while the ") + format_name(format) +
         " decoder worked within the " + std::to_string(working_bytes) + " bytes of working memory its header declares";
}

std::optional<Refusal> differs_from_inspection(const ImageInfo& inspected, const ImageInfo& found) {
  if (found.format != inspected.format || found.width != inspected.width || found.height != inspected.height) {
    return "the header now reads another image than it read before decoding";
  }
  if (found.working_bytes > inspected.working_bytes) return "the decoder now asks for more memory than it declared";
  return std::nullopt;
}

Decoded<ImageInfo> inspect(std::span<const std::uint8_t> bytes) {
  const Decoder* decoder = decoder_of(bytes);
  if (decoder == nullptr) return std::unexpected(not_an_image);
  auto info = decoder->inspect(bytes);
  if (info && (info->width == 0 || info->height == 0)) return std::unexpected("the header declares no pixel");
  return info;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes, const ImageInfo& info) {
  const Decoder* decoder = decoder_of(bytes);
  if (decoder == nullptr) return std::unexpected(not_an_image);
  if (decoder->format != info.format) return std::unexpected("the data is no longer the image inspected");
  auto image = decoder->decode(bytes, info);
  if (image && (static_cast<std::size_t>(image->cols) != info.width || static_cast<std::size_t>(image->rows) != info.height)) {
    return std::unexpected("the image decodes to another size than its header declares");
  }
  return image;
}

Decoded<cv::Mat> decode(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t max_side = std::size_t{1} << 20, max_pixels = std::size_t{1} << 30;
  const auto info = inspect(bytes);
  if (!info) return std::unexpected(info.error());
  if (info->width > max_side || info->height > max_side || info->width * info->height > max_pixels) {
    return std::unexpected("the image is " + std::to_string(info->width) + "x" + std::to_string(info->height) +
                           " pixels, beyond what is decoded");
  }
  return decode(bytes, *info);
}

bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& encoded,
            const std::vector<int>& parameters) {
  if (is_openexr_extension(extension)) return openexr::encode(image, encoded);
  return opencv::encode(extension, image, encoded, parameters);
}

}  // namespace morvalen::image_codecs
