#include "host/ImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <type_traits>

#include "common/BoundedRead.h"
#include "common/FileUtils.h"
#include "common/OutOfMemory.h"
#include "common/image/ImageCodecs.h"
#include "gpu/ImageDecoding.h"
#include "gpu/TextureInfo.h"
#include "host/ImagePlausibility.h"
#include "host/PngEncoding.h"
#include "host/SampleQuantization.h"

namespace morvalen::host {

namespace {

std::string lowercase_extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension;
}

// Decoded samples (BGR, BGRA or grey, as OpenCV keeps them) as RGBA float texels in one pass:
// 8-bit samples scaled by 1/256, 16-bit ones by 1/65536, float ones as they are; a missing alpha
// is the depth's largest sample so scaled. These are the values the device's conversion gives.
template <typename Sample, int channels>
void samples_to_rgba(const cv::Mat& mat, float* texels, float scale, float opaque) {
  const auto width = static_cast<std::size_t>(mat.cols);
  for (int y = 0; y < mat.rows; ++y) {
    const Sample* in = mat.ptr<Sample>(y);
    float* out = texels + static_cast<std::size_t>(y) * width * 4;
    for (std::size_t x = 0; x < width; ++x, in += channels, out += 4) {
      if constexpr (channels == 1) {
        out[0] = out[1] = out[2] = static_cast<float>(in[0]) * scale;
      } else {
        out[0] = static_cast<float>(in[2]) * scale;
        out[1] = static_cast<float>(in[1]) * scale;
        out[2] = static_cast<float>(in[0]) * scale;
      }
      out[3] = channels == 4 ? static_cast<float>(in[3]) * scale : opaque;
    }
  }
}

template <typename Sample>
bool samples_to_rgba(const cv::Mat& mat, float* texels, float scale, float largest) {
  const float opaque = largest * scale;
  switch (mat.channels()) {
    case 1:
      samples_to_rgba<Sample, 1>(mat, texels, scale, opaque);
      return true;
    case 3:
      samples_to_rgba<Sample, 3>(mat, texels, scale, opaque);
      return true;
    case 4:
      samples_to_rgba<Sample, 4>(mat, texels, scale, opaque);
      return true;
    default:
      return false;
  }
}

// The decoded image as RGBA float texels, when its depth is 8 or 16 bits unsigned or 32-bit
// float; false for any other depth or channel count.
bool to_rgba(const cv::Mat& mat, float* texels) {
  switch (mat.depth()) {
    case CV_8U:
      return samples_to_rgba<std::uint8_t>(mat, texels, 1.0f / 256.0f, 255.0f);
    case CV_16U:
      return samples_to_rgba<std::uint16_t>(mat, texels, 1.0f / 65536.0f, 65535.0f);
    case CV_32F:
      return samples_to_rgba<float>(mat, texels, 1.0f, 1.0f);
    default:
      return false;
  }
}

// Float RGBA texels as an OpenCV BGR image of `type` (CV_8UC3, CV_16UC3 or CV_32FC3) whose
// samples are `Sample`, row by row.
template <typename Sample>
cv::Mat to_bgr(const ImageView& image, int type, double scale, double largest) {
  cv::Mat bgr(static_cast<int>(image.height), static_cast<int>(image.width), type);
  for (std::size_t y = 0; y < image.height; ++y) {
    const float* in = image.texels + y * image.width * 4;
    auto* out = bgr.ptr<Sample>(static_cast<int>(y));
    for (std::size_t x = 0; x < image.width; ++x, in += 4, out += 3) {
      for (int c = 0; c < 3; ++c) {
        const double value = in[2 - c];  // OpenCV keeps BGR
        if constexpr (std::is_same_v<Sample, float>) {
          out[c] = static_cast<float>(value);
        } else {
          out[c] = static_cast<Sample>(quantized(value * scale, largest));
        }
      }
    }
  }
  return bgr;
}

// libtiff's numbers of the compressions OpenCV's TIFF encoder is told to use.
constexpr int tiff_uncompressed = 1;
constexpr int tiff_lzw = 5;

// What the encoder is told beside the image. Unless told otherwise, OpenCV writes float RGB TIFF
// in SGI's LogLuv coding, which keeps only about 1 % of each value; of the lossless compressions
// it applies none to float samples, so float TIFF is written uncompressed. Integer samples take
// LZW, lossless.
std::vector<int> encoder_parameters(OutputFormat format, SampleDepth depth) {
  if (format != OutputFormat::tiff) return {};
  return {cv::IMWRITE_TIFF_COMPRESSION, depth == SampleDepth::float32 ? tiff_uncompressed : tiff_lzw};
}

}  // namespace

expected<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit, const char* kind) {
  const auto failure = [&](std::string message) {
    return unexpected_error(Error(CommonError::not_accessible, error_string("%s", message.c_str())));
  };
  decltype(file::read_bounded(path, limit)) bytes;
  try {
    bytes = file::read_bounded(path, limit);
  } catch (const std::bad_alloc&) {
    return failure(for_want_of_memory("File " + path + " could not be read"));
  }
  if (!bytes) {
    switch (bytes.error().refusal) {
      case file::ReadRefusal::missing:
        break;
      case file::ReadRefusal::unreadable:
        return failure("File " + path + " could not be read");
      case file::ReadRefusal::directory:
        return failure(path + " is a directory, not " + kind);
      case file::ReadRefusal::not_regular:
        return failure(path + " is a pipe, socket or device, not " + kind);
      case file::ReadRefusal::too_large:
        return failure("File " + path + " is larger than " + std::to_string(limit >> 20) + " MB, too large for " +
                       kind);
    }
  }
  if (!bytes || bytes->empty()) return failure("File " + path + " is missing or empty");
  return std::move(*bytes);
}

expected<image_codecs::ImageInfo> inspect_image(const std::vector<std::uint8_t>& bytes) {
  auto info = image_codecs::inspect(bytes);
  if (!info) return unexpected_error(impl::undecodable_image(info.error()));
  if (info->width > max_texture_side || info->height > max_texture_side) {
    return unexpected_error(Error(CommonError::exception_caught,
                                  error_string("The image is %zux%zu pixels, beyond the limit of %zux%zu", info->width,
                                               info->height, max_texture_side, max_texture_side)));
  }
  if (const auto damage = find_damage(*info, bytes)) {
    return unexpected_error(Error(
        CommonError::exception_caught,
        error_string("The %zux%zu image ends early or is damaged: %s", info->width, info->height, damage->c_str())));
  }
  return std::move(*info);
}

expected<SampleDepth> decode_image(const std::vector<std::uint8_t>& bytes, const image_codecs::ImageInfo& info,
                                   std::span<float> texels) {
  if (texels.size() != info.width * info.height * 4) {
    return unexpected_error(Error(CommonError::exception_caught, "The texels do not hold the image's size"));
  }
  auto decoded = image_codecs::decode(bytes, info);
  if (!decoded) return unexpected_error(impl::undecodable_image(decoded.error()));
  cv::Mat& mat = *decoded;
  const int stored_depth = mat.depth();
  if (!to_rgba(mat, texels.data())) {
    // Depths and channel counts seldom met: through the device's own conversion.
    if (Error error = impl::load_from_image_data_to_buffer(mat, TextureDesc::rgba32float)) {
      return unexpected_error(error);
    }
    std::copy_n(mat.ptr<float>(0), texels.size(), texels.data());
  }
  return stored_depth == CV_8U || stored_depth == CV_8S ? SampleDepth::bits8
         : stored_depth == CV_16U                       ? SampleDepth::bits16
                                                        : SampleDepth::float32;
}

std::optional<OutputFormat> output_format_of(const std::string& path) {
  const std::string extension = lowercase_extension(path);
  if (extension == ".png") return OutputFormat::png;
  if (extension == ".tif" || extension == ".tiff") return OutputFormat::tiff;
  if (extension == ".exr") return OutputFormat::openexr;
  return std::nullopt;
}

SampleDepth output_depth(OutputFormat format, SampleDepth depth) {
  switch (format) {
    case OutputFormat::png:
      return depth == SampleDepth::bits8 ? SampleDepth::bits8 : SampleDepth::bits16;
    case OutputFormat::tiff:
      return depth;
    case OutputFormat::openexr:
      return SampleDepth::float32;
  }
  return depth;
}

const char* depth_name(SampleDepth depth) {
  switch (depth) {
    case SampleDepth::bits8:
      return "8-bit";
    case SampleDepth::bits16:
      return "16-bit";
    case SampleDepth::float32:
      return "32-bit float";
  }
  return "";
}

expected<std::vector<std::uint8_t>> encode_image(const ImageView& image, OutputFormat format, const StepRunner& run) {
  const SampleDepth depth = output_depth(format, image.depth);
  const bool from_float = image.depth == SampleDepth::float32;
  // PNG rows are converted straight from the texels, a band at a time: no copy of the whole
  // image is made.
  if (format == OutputFormat::png) {
    return depth == SampleDepth::bits8 ? encode_png(image, 8, from_float ? 255.0 : 256.0, run)
                                       : encode_png(image, 16, from_float ? 65535.0 : 65536.0, run);
  }
  static constexpr const char* extensions[] = {".png", ".tiff", ".exr"};
  const std::string refusal = error_string("The image could not be encoded as %s %s", depth_name(depth),
                                           extensions[static_cast<int>(format)] + 1);
  const auto refused = [](std::string line) {
    return unexpected_error(Error(CommonError::unsupported_format, std::move(line)));
  };
  try {
    cv::Mat bgr;
    switch (depth) {
      case SampleDepth::bits8:
        bgr = to_bgr<std::uint8_t>(image, CV_8UC3, from_float ? 255.0 : 256.0, 255.0);
        break;
      case SampleDepth::bits16:
        bgr = to_bgr<std::uint16_t>(image, CV_16UC3, from_float ? 65535.0 : 65536.0, 65535.0);
        break;
      case SampleDepth::float32:
        bgr = to_bgr<float>(image, CV_32FC3, 1.0, 0.0);
        break;
    }
    std::vector<std::uint8_t> encoded;
    if (image_codecs::encode(extensions[static_cast<int>(format)], bgr, encoded, encoder_parameters(format, depth))) {
      return encoded;
    }
  } catch (const std::exception& error) {
    if (image_codecs::tells_of_failed_allocation(error)) return refused(for_want_of_memory(refusal));
    return refused(refusal + ": " + image_codecs::reason_of(error));
  }
  return refused(refusal);
}

}  // namespace morvalen::host
