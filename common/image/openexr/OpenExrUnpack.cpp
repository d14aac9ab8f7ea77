#include "common/image/openexr/OpenExrUnpack.h"

#include <cstring>
#include <vector>

namespace morvalen::image_codecs::openexr {

namespace {

// One channel's samples of a line into every `step`-th float from `out`.
void convert_samples(exr_pixel_type_t type, const std::uint8_t* in, int count, float* out, int step) {
  switch (type) {
    case EXR_PIXEL_FLOAT:
      for (int x = 0; x < count; ++x, in += 4) std::memcpy(out + std::ptrdiff_t{x} * step, in, 4);
      break;
    case EXR_PIXEL_HALF:
      for (int x = 0; x < count; ++x, in += 2) {
        std::uint16_t bits = 0;
        std::memcpy(&bits, in, 2);
        out[std::ptrdiff_t{x} * step] = half_to_float(bits);
      }
      break;
    case EXR_PIXEL_UINT:
      for (int x = 0; x < count; ++x, in += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, in, 4);
        out[std::ptrdiff_t{x} * step] = static_cast<float>(value);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void unpack_chunk(const Layout& layout, const Chunk& chunk, cv::Mat& image) {
  const int outputs = layout.outputs;
  // Where each channel's samples start within the current line (channels that skip it unused).
  std::vector<std::size_t> starts(layout.channels.size());
  const std::uint8_t* line = chunk.bytes.data();
  for (int row = 0; row < chunk.height; ++row) {
    const std::int64_t y = std::int64_t{layout.window.min.y} + chunk.y + row;
    std::size_t line_bytes = 0;
    for (std::size_t c = 0; c < layout.channels.size(); ++c) {
      starts[c] = line_bytes;
      if (layout.channels[c].samples_line(y)) line_bytes += layout.channels[c].line_bytes(chunk.width);
    }
    float* pixels = image.ptr<float>(chunk.y + row) + std::ptrdiff_t{chunk.x} * outputs;
    for (int output = 0; output < outputs; ++output) {
      const int source = layout.sources[static_cast<std::size_t>(output)];
      if (source < 0) {
        for (int x = 0; x < chunk.width; ++x) pixels[std::ptrdiff_t{x} * outputs + output] = 0.0f;
      } else {
        convert_samples(layout.channels[static_cast<std::size_t>(source)].type,
                        line + starts[static_cast<std::size_t>(source)], chunk.width, pixels + output, outputs);
      }
    }
    line += line_bytes;
  }
}

}  // namespace morvalen::image_codecs::openexr
