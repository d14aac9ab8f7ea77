#include "host/ImageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/FileUtils.h"

namespace morvalen::host {

namespace {

Error write_failure(const std::string& path, int error) {
  return {CommonError::not_accessible,
          error_string("File %s could not be written: %s", path.c_str(), std::strerror(error))};
}

// The permissions a file created with mode 0666 gets: those the umask leaves. The umask can only
// be read by setting it, so it is put back at once.
mode_t created_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Error replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (const int error = file::replace_file(path, bytes.data(), bytes.size(), created_file_mode(), false).error) {
    return write_failure(path, error);
  }
  return {};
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
  return replace_file(path, encoded);
}

}  // namespace morvalen::host
