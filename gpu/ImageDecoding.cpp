#include "gpu/ImageDecoding.h"

#include <cctype>
#include <exception>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/OutOfMemory.h"
#include "common/image/ImageCodecs.h"

namespace morvalen::impl {

namespace {

enum Target { to_8bit = 0, to_16bit = 1, to_float = 2 };

constexpr int target_depths[] = {CV_8U, CV_16U, CV_32F};

Target target_of(TextureDesc::PixelFormat format) {
  switch (format) {
    case TextureDesc::rgba8:
      return to_8bit;
    case TextureDesc::rgba16uint:
      return to_16bit;
    default:
      return to_float;
  }
}

// How the samples of a decoded element depth reach the target: the factor, and the alpha that
// grey and BGR images take, opaque in the depth's own scale (scaled by the factor like the colour).
struct Scale {
  double factor;
  double opaque;
};

// None for 16-bit signed elements.
std::optional<Scale> scale_of(int depth, Target target) {
  constexpr double from_8bit[] = {1.0, 256.0, 1.0 / 256.0};
  constexpr double from_16bit[] = {1.0 / 256.0, 1.0, 1.0 / 65536.0};
  constexpr double from_32bit[] = {1.0 / 65536.0, 1.0 / 256.0, 1.0 / 16777216.0};
  constexpr double from_float[] = {256.0, 65536.0, 1.0};
  switch (depth) {
    case CV_8U:
    case CV_8S:
      return Scale{from_8bit[target], 255.0};
    case CV_16U:
      return Scale{from_16bit[target], 65535.0};
    case CV_32S:
      return Scale{from_32bit[target], 16777215.0};
    case CV_32F:
    case CV_64F:
    case CV_16F:
      return Scale{from_float[target], 1.0};
    default:
      return std::nullopt;
  }
}

// The depths that cv::cvtColor takes.
bool cvtcolor_takes(int depth) { return depth == CV_8U || depth == CV_16U || depth == CV_32F; }

std::optional<int> conversion_of(int channels) {
  switch (channels) {
    case 1:
      return cv::COLOR_GRAY2RGBA;
    case 3:
      return cv::COLOR_BGR2RGBA;
    case 4:
      return cv::COLOR_BGRA2RGBA;
    default:
      return std::nullopt;
  }
}

// Samples of the other depths are scaled to the target's depth first, where cvtColor takes them;
// the alpha it adds (the target's maximum) is then set to the stored depth's opaque value.
void convert_through_target(cv::Mat& mat, Target target, const Scale& scale, int conversion) {
  const int channels = mat.channels();
  mat.convertTo(mat, CV_MAKETYPE(target_depths[target], channels), scale.factor, 0.0);
  cv::cvtColor(mat, mat, conversion);
  if (channels == 4) return;
  cv::Mat alpha(mat.size(), CV_MAKETYPE(target_depths[target], 1));
  alpha.setTo(cv::Scalar(scale.opaque * scale.factor));
  constexpr int to_alpha[] = {0, 3};
  cv::mixChannels(&alpha, 1, &mat, 1, to_alpha, 1);
}

// A failure in OpenCV as one line of ours: its short reason, whose checks span lines marked with
// '>', with the marks dropped and every run of white space as one space; never the text of its
// exception, which names OpenCV's version and source file over several lines.
Error conversion_failure(std::string_view reason) {
  std::string line;
  bool line_start = true, space = false;
  for (const char c : reason) {
    if (c == '\n' || c == '\r') line_start = true;
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || (line_start && c == '>')) {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    line += c;
    line_start = space = false;
  }
  return Error(CommonError::exception_caught,
               error_string("Image could not be converted to the texture's format: %s", line.c_str()));
}

}  // namespace

Error load_from_image_data_to_buffer(cv::Mat& mat, TextureDesc::PixelFormat format) {
  try {
    const Target target = target_of(format);
    const std::optional<Scale> scale = scale_of(mat.depth(), target);
    if (!scale) return Error(CommonError::unsupported_format, error_string("Image pixel depth is not supported"));
    const std::optional<int> conversion = conversion_of(mat.channels());
    if (!conversion)
      return Error(CommonError::unsupported_format, error_string("Image channels depth is not supported"));
    if (!cvtcolor_takes(mat.depth())) {
      convert_through_target(mat, target, *scale, *conversion);
      return {};
    }
    // The alpha that cvtColor adds is the maximum of the stored depth, scaled with the colour.
    cv::cvtColor(mat, mat, *conversion);
    mat.convertTo(mat, CV_MAKETYPE(target_depths[target], 4), scale->factor, 0.0);
    return {};
  } catch (const std::exception& e) {
    if (image_codecs::tells_of_failed_allocation(e)) return conversion_failure(memory_ran_short);
    return conversion_failure(image_codecs::reason_of(e));
  }
}

Error undecodable_image(const image_codecs::Refusal& reason) {
  return Error(CommonError::exception_caught, error_string("Image cannot be decoded: %s", reason.c_str()));
}

Error decode_image(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat format, const TextureInfo& limits,
                   cv::Mat& mat, int* stored_depth) {
  const auto info = image_codecs::inspect(image);
  if (!info) return undecodable_image(info.error());
  if (info->width > limits.max_width || info->height > limits.max_height) {
    return Error(CommonError::exception_caught, texture_size_limit_message);
  }
  auto decoded = image_codecs::decode(image, *info);
  if (!decoded) return undecodable_image(decoded.error());
  mat = std::move(*decoded);
  if (stored_depth != nullptr) *stored_depth = mat.depth();
  return load_from_image_data_to_buffer(mat, format);
}

}  // namespace morvalen::impl
