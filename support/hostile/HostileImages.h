#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hand-built image files, a few hundred bytes each, that a decoder must refuse, hold to a memory
// budget or render: data short of its pixels, headers that read two ways, and headers that ask
// the decoder for far more memory than the image takes. The codec tests, the host tests and the
// image fuzzer's seeds share them.
namespace morvalen::test {

enum class HostileOutcome {
  refused,  // damaged, cut short or otherwise unreadable: no pixel is handed on
  bounded,  // sound, but its decoder needs more memory than a small budget allows
  renders,  // unusual but sound: it decodes
};

struct HostileImage {
  std::string name;  // a file name with its extension: "tiff-lzw-strip-of-one-row.tif"
  std::vector<std::uint8_t> bytes;
  HostileOutcome outcome = HostileOutcome::refused;
  // Bounded files: the least working memory their inspection must declare, so that a budget below
  // it refuses them before anything is decoded.
  std::uint64_t least_working_bytes = 0;
  // Files that render: their size.
  std::size_t width = 0, height = 0;
  // A header that would cost its library, or the decoder for each chunk, more than linear time in
  // the file's size: benchmarks time reading it per MB against an ordinary file of its format and
  // size.
  bool costly_header = false;
};

std::vector<HostileImage> hostile_png_images();
std::vector<HostileImage> hostile_jpeg_images();
std::vector<HostileImage> hostile_tiff_images();
std::vector<HostileImage> hostile_openexr_images();

// All of them, format after format.
std::vector<HostileImage> hostile_images();

}  // namespace morvalen::test
