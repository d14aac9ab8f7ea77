#include "gpu/ImageDecoding.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "common/image/ImageCodecs.h"

namespace morvalen::impl {

namespace {

enum Target { to_8bit = 0, to_16bit = 1, to_float = 2 };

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

// The factor from the decoded element depth to the target; none for 16-bit signed elements.
std::optional<double> scale_of(int depth, Target target) {
  constexpr double from_8bit[] = {1.0, 256.0, 1.0 / 256.0};
  constexpr double from_16bit[] = {1.0 / 256.0, 1.0, 1.0 / 65536.0};
  constexpr double from_32bit[] = {1.0 / 65536.0, 1.0 / 256.0, 1.0 / 16777216.0};
  constexpr double from_float[] = {256.0, 65536.0, 1.0};
  switch (depth) {
    case CV_8U:
    case CV_8S:
      return from_8bit[target];
    case CV_16U:
      return from_16bit[target];
    case CV_32S:
      return from_32bit[target];
    case CV_32F:
    case CV_64F:
    case CV_16F:
      return from_float[target];
    default:
      return std::nullopt;
  }
}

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

}  // namespace

Error load_from_image_data_to_buffer(cv::Mat& mat, TextureDesc::PixelFormat format) {
  try {
    const Target target = target_of(format);
    const std::optional<double> scale = scale_of(mat.depth(), target);
    if (!scale) return Error(CommonError::unsupported_format, error_string("Image pixel depth is not supported"));
    const std::optional<int> conversion = conversion_of(mat.channels());
    if (!conversion)
      return Error(CommonError::unsupported_format, error_string("Image channels depth is not supported"));
    cv::cvtColor(mat, mat, *conversion);
    constexpr int types[] = {CV_8UC4, CV_16UC4, CV_32FC4};
    mat.convertTo(mat, types[target], *scale, 0.0);
    return {};
  } catch (const std::exception& e) {
    return Error(CommonError::exception_caught, e.what());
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
