#include "host/ImageFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace morvalen::host {

expected<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("File %s could not be read", path.c_str())));
  }
  if (bytes.empty()) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("File %s is missing or empty", path.c_str())));
  }
  return bytes;
}

Error write_png(const std::string& path, const std::vector<float>& rgba, std::size_t width, std::size_t height) {
  cv::Mat image(static_cast<int>(height), static_cast<int>(width), CV_16UC3);
  for (std::size_t y = 0; y < height; ++y) {
    auto* out = image.ptr<cv::Vec3w>(static_cast<int>(y));
    const float* in = rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float v = std::fmin(1.0f, std::fmax(0.0f, in[4 * x + c]));
        out[x][2 - c] = static_cast<std::uint16_t>(v * 65535.0f + 0.5f);  // OpenCV writes BGR
      }
    }
  }
  std::vector<std::uint8_t> encoded;
  if (!cv::imencode(".png", image, encoded)) {
    return {CommonError::unsupported_format, error_string("The image for %s could not be encoded", path.c_str())};
  }
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return {CommonError::not_accessible, error_string("File %s could not be written", path.c_str())};
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return {CommonError::not_accessible, error_string("File %s could not be written", path.c_str())};
  }
  return {};
}

}  // namespace morvalen::host
