#include "host/ImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/FileUtils.h"
#include "gpu/ImageDecoding.h"
#include "gpu/TextureInfo.h"

namespace morvalen::host {

namespace {

// The permissions a file created with mode 0666 gets: those the umask leaves. The umask can only
// be read by setting it, so it is put back at once.
mode_t created_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string lowercase_extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension;
}

// Float RGBA texels as an OpenCV BGR image of `type` (CV_8UC3, CV_16UC3 or CV_32FC3).
cv::Mat to_bgr(const Image& image, int type, double scale, double largest) {
  cv::Mat bgr(static_cast<int>(image.height), static_cast<int>(image.width), type);
  for (std::size_t y = 0; y < image.height; ++y) {
    const float* in = image.texels.data() + y * image.width * 4;
    for (std::size_t x = 0; x < image.width; ++x, in += 4) {
      for (int c = 0; c < 3; ++c) {
        const double value = in[2 - c];  // OpenCV keeps BGR
        const double stored = std::isnan(value) ? 0.0 : std::clamp(std::round(value * scale), 0.0, largest);
        const int column = static_cast<int>(x) * 3 + c;
        if (type == CV_8UC3) {
          bgr.ptr<std::uint8_t>(static_cast<int>(y))[column] = static_cast<std::uint8_t>(stored);
        } else if (type == CV_16UC3) {
          bgr.ptr<std::uint16_t>(static_cast<int>(y))[column] = static_cast<std::uint16_t>(stored);
        } else {
          bgr.ptr<float>(static_cast<int>(y))[column] = static_cast<float>(value);
        }
      }
    }
  }
  return bgr;
}

}  // namespace

expected<std::vector<std::uint8_t>> read_file(const std::string& path) {
  const auto failure = [&](const char* format) {
    return unexpected_error(Error(CommonError::not_accessible, error_string(format, path.c_str())));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(errno == ENOENT ? "File %s is missing or empty" : "File %s could not be read");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failure("File %s could not be read");
  if (S_ISDIR(info.st_mode)) return failure("%s is a directory, not an image file");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failure("File %s could not be read");
    if (count == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  if (bytes.empty()) return failure("File %s is missing or empty");
  return bytes;
}

expected<Image> read_image(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return unexpected_error(bytes.error());
  cv::Mat mat;
  int stored_depth = CV_32F;
  const TextureInfo limits{max_texture_side, max_texture_side, 1};
  if (Error error = impl::decode_image(*bytes, TextureDesc::rgba32float, limits, mat, &stored_depth)) {
    return unexpected_error(error);
  }
  Image image;
  image.width = static_cast<std::size_t>(mat.cols);
  image.height = static_cast<std::size_t>(mat.rows);
  image.depth = stored_depth == CV_8U || stored_depth == CV_8S ? SampleDepth::bits8
                : stored_depth == CV_16U                       ? SampleDepth::bits16
                                                               : SampleDepth::float32;
  const auto* first = mat.ptr<float>(0);
  image.texels.assign(first, first + image.width * image.height * 4);
  return image;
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

expected<std::vector<std::uint8_t>> encode_image(const Image& image, OutputFormat format) {
  const SampleDepth depth = output_depth(format, image.depth);
  const bool from_float = image.depth == SampleDepth::float32;
  cv::Mat bgr;
  switch (depth) {
    case SampleDepth::bits8:
      bgr = to_bgr(image, CV_8UC3, from_float ? 255.0 : 256.0, 255.0);
      break;
    case SampleDepth::bits16:
      bgr = to_bgr(image, CV_16UC3, from_float ? 65535.0 : 65536.0, 65535.0);
      break;
    case SampleDepth::float32:
      bgr = to_bgr(image, CV_32FC3, 1.0, 0.0);
      break;
  }
  static constexpr const char* extensions[] = {".png", ".tiff", ".exr"};
  std::vector<std::uint8_t> encoded;
  try {
    if (cv::imencode(extensions[static_cast<int>(format)], bgr, encoded)) return encoded;
  } catch (const std::exception&) {
  }
  return unexpected_error(
      Error(CommonError::unsupported_format, error_string("The image could not be encoded as %s %s", depth_name(depth),
                                                          extensions[static_cast<int>(format)] + 1)));
}

Error replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (const int error = file::replace_file(path, bytes.data(), bytes.size(), created_file_mode(), false).error) {
    return {CommonError::not_accessible,
            error_string("File %s could not be written: %s", path.c_str(), std::strerror(error))};
  }
  return {};
}

}  // namespace morvalen::host
