// Decodes each image file named on the command line through the image codecs and prints one
// line for it, tab-separated (files named after "--texture-input" are the texture input fuzzer's
// inputs: a byte that picks the texture's format, then the image):
//   <file name>  decoded  <type>  <width>x<height>  <digest of the samples>
//   <file name>  refused  <the refusal>
//   <file name>  beyond the limit  <bytes the decoding would take>
// Decoding is held to 256 MB of image and working memory, so that no run takes gigabytes. Two
// runs over the same files whose fresh memory is filled differently print the same lines when
// every sample the decoder hands on comes from the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/image/ImageCodecs.h"

namespace {

constexpr std::uint64_t decode_limit = std::uint64_t{256} << 20;
// The widest decoded pixel: four 32-bit float samples.
constexpr std::uint64_t widest_pixel_bytes = 16;

// FNV-1a over every sample's bytes, row after row.
std::uint64_t digest(const cv::Mat& image) {
  std::uint64_t hash = 0xcbf29ce484222325;
  const std::size_t row_bytes = image.cols * image.elemSize();
  for (int row = 0; row < image.rows; ++row) {
    const auto* const bytes = image.ptr<std::uint8_t>(row);
    for (std::size_t i = 0; i < row_bytes; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3;
  }
  return hash;
}

// A refusal on one field of the line, whatever a library's words hold.
std::string refused(std::string refusal) {
  std::ranges::replace(refusal, '\n', ' ');
  std::ranges::replace(refusal, '\t', ' ');
  return "refused\t" + refusal;
}

std::string line_for(const std::vector<std::uint8_t>& bytes) {
  using namespace morvalen::image_codecs;
  const auto info = inspect(bytes);
  if (!info) return refused(info.error());
  const std::uint64_t need = info->width * info->height * widest_pixel_bytes + info->working_bytes;
  if (need > decode_limit) return "beyond the limit\t" + std::to_string(need);
  const auto image = decode(bytes, *info);
  if (!image) return refused(image.error());
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(digest(*image)));
  return "decoded\t" + cv::typeToString(image->type()) + "\t" + std::to_string(image->cols) + "x" +
         std::to_string(image->rows) + "\t" + digits;
}

}  // namespace

int main(int argc, char** argv) {
  bool texture_input = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--texture-input") {
      texture_input = true;
      continue;
    }
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (texture_input && !bytes.empty()) bytes.erase(bytes.begin());
    std::printf("%s\t%s\n", std::filesystem::path(argv[i]).filename().c_str(), line_for(bytes).c_str());
  }
  return 0;
}
