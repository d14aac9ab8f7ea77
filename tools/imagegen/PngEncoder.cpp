/*
 * Turns packed 8-bit RGB or RGBA pixels into PNG bytes. `encode_png` checks the sizes, then has
 * `filter_image` choose one of the five PNG row filters for each row by trying them all. It
 * deflates the filtered rows with zlib in one call and frames the header, a Software text chunk,
 * the data and the end marker with the `PngChunks` helpers.
 */
#include "tools/imagegen/PngEncoder.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tools/imagegen/PngChunks.h"

namespace morvalen::imagegen {

namespace {

using png_chunks::put_chunk;
using png_chunks::put_u32;

// zlib's usual balance: the best level takes three times as long for a tenth less.
constexpr int kDeflateLevel = 6;

// Predicts from whichever of left `a`, above `b` and upper-left `c` is closest to a + b − c, with
// ties going to `a` and then `b`; e.g. a=10, b=20, c=15 gives p=15, distances 5, 5 and 0, so `c`.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters one row of pixels of `step` bytes with filter `type` (0 none, 1 sub, 2 up, 3 average,
// 4 paeth) into `out`.
void filter_row(int type, std::size_t step, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                std::uint8_t* out) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Bytes in the first pixel of a row, or anywhere in the first row, have no left or upper
    // neighbour and count as 0, as PNG defines.
    const int a = i >= step ? row[i - step] : 0;
    const int b = above.empty() ? 0 : above[i];
    const int c = (i >= step && !above.empty()) ? above[i - step] : 0;
    int predicted = 0;
    switch (type) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        // The average rounds down, e.g. a=3, b=4 predicts 3.
        predicted = (a + b) / 2;
        break;
      case 4:
        predicted = paeth(a, b, c);
        break;
      default:
        break;
    }
    // The subtraction wraps modulo 256 through the cast, and a decoder undoes it by adding the
    // prediction back.
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

// The filtered image: each row prefixed by its filter type.
std::vector<std::uint8_t> filter_image(const PngPixels& pixels) {
  const auto step = static_cast<std::size_t>(pixels.channels);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * step;
  const std::size_t height = static_cast<std::size_t>(pixels.height);
  const std::span<const std::uint8_t> image = pixels.bytes;
  std::vector<std::uint8_t> filtered;
  filtered.reserve((stride + 1) * height);
  std::vector<std::uint8_t> candidate(stride);
  std::vector<std::uint8_t> best(stride);
  for (std::size_t y = 0; y < height; ++y) {
    const auto row = image.subspan(y * stride, stride);
    const auto above = y > 0 ? image.subspan((y - 1) * stride, stride) : std::span<const std::uint8_t>{};
    int best_type = 0;
    long best_cost = -1;
    for (int type = 0; type <= 4; ++type) {
      filter_row(type, step, row, above, candidate.data());
      long cost = 0;
      // Reads each filtered byte as signed, so 255 (−1) costs 1 just like 1; the row's cost is the
      // sum of these magnitudes.
      for (const std::uint8_t v : candidate) cost += v < 128 ? v : 256 - v;
      // The strict comparison keeps the lowest filter type on ties. The swap keeps the winner
      // without copying, and whatever `candidate` then holds is fully overwritten by the next try.
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best_type = type;
        best.swap(candidate);
      }
    }
    filtered.push_back(static_cast<std::uint8_t>(best_type));
    filtered.insert(filtered.end(), best.begin(), best.end());
  }
  return filtered;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const PngPixels& pixels, std::string_view software) {
  if (pixels.width <= 0 || pixels.height <= 0 || (pixels.channels != 3 && pixels.channels != 4) ||
      pixels.bytes.size() != static_cast<std::size_t>(pixels.width) * pixels.height * pixels.channels) {
    throw std::runtime_error("encode_png: pixel data does not match the image size");
  }
  const auto filtered = filter_image(pixels);
  // `compressBound` gives the worst-case output size, so `compress2` cannot run out of room;
  // `packed_size` then shrinks to what was actually written.
  uLongf packed_size = ::compressBound(static_cast<uLong>(filtered.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (::compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()), kDeflateLevel) !=
      Z_OK) {
    throw std::runtime_error("encode_png: zlib could not compress the image");
  }
  packed.resize(packed_size);

  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(pixels.width));
  put_u32(header, static_cast<std::uint32_t>(pixels.height));
  const std::uint8_t colour_type = pixels.channels == 4 ? 6 : 2;  // RGBA or RGB
  header.insert(header.end(),
                {8, colour_type, 0, 0, 0});  // bit depth, colour type, deflate, adaptive filters, no interlace

  std::vector<std::uint8_t> text{'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', '\0'};
  text.insert(text.end(), software.begin(), software.end());

  std::vector<std::uint8_t> png(png_chunks::signature.begin(), png_chunks::signature.end());
  put_chunk(png, "IHDR", header);
  put_chunk(png, "tEXt", text);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace morvalen::imagegen
