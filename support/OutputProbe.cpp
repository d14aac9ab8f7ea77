/*
 * Produces probe textures and records or checks them against files on disk, so that a tool's
 * output can be compared across runs. probe_frame fills an RGBA texture from a per-component value
 * function, such as hashed_probe_value. A ProbeRecorder then either writes each texture's raw
 * bytes into a folder or compares them component by component with the file written before,
 * printing one line per texture. probe_main picks the mode and folder from the command line and
 * hands them to the tool's run callback. failures_ counts only missing or unwritable outputs;
 * differences are printed, not counted.
 */
#include "support/OutputProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "mtl/Texture.h"
#include "shaders/runtime/Half.h"

namespace morvalen::bench {
namespace {

// How far two components lie apart: half-float steps, or the relative difference of floats.
double component_distance(const std::byte* a, const std::byte* b, bool halves) {
  if (halves) {
    std::uint16_t x, y;
    std::memcpy(&x, a, 2), std::memcpy(&y, b, 2);
    const auto ordered = [](std::uint16_t h) {
      // Maps sign-magnitude half bits to a signed order so that subtraction counts steps. +0 and
      // -0 both become 0, and the smallest positive and negative subnormals (1 and -1) lie 2 steps
      // apart.
      return h & 0x8000 ? -static_cast<int>(h & 0x7fff) : static_cast<int>(h);
    };
    return std::abs(ordered(x) - ordered(y));
  }
  float x, y;
  std::memcpy(&x, a, 4), std::memcpy(&y, b, 4);
  // Identical bits, or NaN on both sides, count as no difference. Otherwise the gap is relative to
  // the larger magnitude, with a floor of 1e-30 against dividing by zero. For example, 1.0 against
  // 1.5 gives 0.5 / 1.5 ≈ 0.333.
  if (std::memcmp(&x, &y, 4) == 0 || (std::isnan(x) && std::isnan(y))) return 0.0;
  return std::abs(static_cast<double>(x) - y) / std::max(1e-30, std::max(std::abs(static_cast<double>(x)), std::abs(static_cast<double>(y))));
}

}  // namespace

std::shared_ptr<TextureHolder> probe_frame(const void* queue, TextureDesc::PixelFormat format, std::size_t width,
                                           std::size_t height, const std::function<float(std::size_t)>& value) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  // There are four components per texel. Any format other than rgba32float is filled with halves.
  const std::size_t count = width * height * 4;
  if (format == TextureDesc::rgba32float) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = value(i);
    return TextureHolder::Make(queue, desc, std::as_bytes(std::span(values)));
  }
  std::vector<std::uint16_t> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = shaders::float_to_half(value(i));
  return TextureHolder::Make(queue, desc, std::as_bytes(std::span(values)));
}

ProbeRecorder::ProbeRecorder(std::string tool, bool write, std::string folder, int name_width)
    : tool_(std::move(tool)), write_(write), folder_(std::move(folder)), name_width_(name_width) {}

void ProbeRecorder::record(const std::string& name, const TextureHolder& texture) {
  // Any format other than rgba32float is read as four halves, 8 bytes per texel.
  const bool halves = texture.get_desc().pixel_format != TextureDesc::rgba32float;
  const std::size_t texel = halves ? 8 : 16;
  const std::byte* data = static_cast<const mtl::Texture*>(texture.get_memory())->gpu_contents();
  // The span covers width × height × texel bytes, so rows are read as packed back to back.
  const std::span<const std::byte> bytes(data, texture.get_width() * texture.get_height() * texel);
  const std::string label = name + (halves ? ".rgba16f" : ".rgba32f");
  const std::string path = folder_ + "/" + label;
  if (!write_) {
    compare(label, path, bytes, halves);
    return;
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool_.c_str(), path.c_str());
    ++failures_;
  }
}

void ProbeRecorder::compare(const std::string& label, const std::string& path, std::span<const std::byte> bytes,
                            bool halves) {
  std::ifstream file(path, std::ios::binary);
  // A missing file reads as empty, so it shows up as the size mismatch below.
  const std::vector<char> before{std::istreambuf_iterator<char>(file), {}};
  if (before.size() != bytes.size()) {
    std::printf("%-*s: no earlier output\n", name_width_, label.c_str());
    ++failures_;
    return;
  }
  const std::size_t step = halves ? 2 : 4;
  std::size_t differing = 0;
  double largest = 0.0;
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    const double d = component_distance(bytes.data() + i, reinterpret_cast<const std::byte*>(before.data()) + i, halves);
    // d is zero for matching components, so only real differences raise the count and the maximum.
    if (d > 0.0) ++differing, largest = std::max(largest, d);
  }
  if (differing == 0) {
    std::printf("%-*s: identical\n", name_width_, label.c_str());
    return;
  }
  std::printf("%-*s: %zu of %zu components differ, at most %g %s\n", name_width_, label.c_str(), differing,
              bytes.size() / step, largest, halves ? "half steps" : "relative");
}

int probe_main(int argc, char** argv, const std::function<int(bool write, const std::string& folder)>& run) {
  // Exactly two arguments are accepted. Anything else fails the mode check and exits with 2.
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "write" && mode != "compare") {
    std::fprintf(stderr, "usage: %s write|compare DIR\n", argc > 0 ? argv[0] : "probe");
    return 2;
  }
  // The callback's result is folded down: zero exits 0 and any other value exits 1.
  return run(mode == "write", argv[2]) == 0 ? 0 : 1;
}

float hashed_probe_value(std::size_t i) {
  // The hash depends only on i, so a write run and a compare run produce the same texture.
  const std::uint32_t h = static_cast<std::uint32_t>(i * 2654435761u) ^ static_cast<std::uint32_t>(i >> 7);
  const float unit = static_cast<float>(h % 100003u) / 100003.0f;
  // unit lies in [0, 1). Alpha components (i % 4 == 3) and every fifth component stay there; the
  // rest are stretched to [-0.25, 2.75). For example, i = 0 gives h = 0 and returns 0.
  if (i % 4 == 3 || i % 5 == 0) return unit;
  return -0.25f + 3.0f * unit;
}

}  // namespace morvalen::bench
