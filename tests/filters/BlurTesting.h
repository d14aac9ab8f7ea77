/*
 * Test support for the blur filters: float4 images and double planes stored row after row,
 * conversion between them and rgba32float or rgba16float textures, and CPU reference operations in
 * double precision. A blur test builds an Image, makes a texture with texture_of, runs the filter
 * and reads the result with image_of. It then compares one channel, via plane_of and
 * max_difference, with a reference composed of gaussian, convolve, box_reduce and stretch.
 * functions_of and grid_width summarise dispatch traces.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FilterTesting.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "mtl/Buffer.h"
#include "mtl/DispatchTrace.h"
#include "shaders/runtime/Half.h"

// Images as float4 texels in row order, textures made from them and read back, and the
// double-precision operations the blur references are built from.
namespace morvalen::test {

// texture_of and image_of copy vectors of Rgba as raw rgba32float bytes, which relies on these
// four floats having no padding between or after them.
struct Rgba {
  float r, g, b, a;
};

struct Image {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<Rgba> texels;

  // Texel (x, y) is stored at y · width + x; at() does no bounds check, so x must be below width
  // and y below height.
  Image(std::size_t w, std::size_t h, Rgba fill = {0, 0, 0, 0}) : width(w), height(h), texels(w * h, fill) {}
  Rgba& at(std::size_t x, std::size_t y) { return texels[y * width + x]; }
  const Rgba& at(std::size_t x, std::size_t y) const { return texels[y * width + x]; }
  float channel(std::size_t x, std::size_t y, int c) const {
    const Rgba& t = at(x, y);
    // Channels 0 to 2 give r, g and b; any other value, not only 3, gives alpha.
    return c == 0 ? t.r : c == 1 ? t.g : c == 2 ? t.b : t.a;
  }
};

// A plane of doubles, row after row.
struct Plane {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<double> values;

  Plane(std::size_t w, std::size_t h) : width(w), height(h), values(w * h, 0.0) {}
  double& at(std::size_t x, std::size_t y) { return values[y * width + x]; }
  double at(std::size_t x, std::size_t y) const { return values[y * width + x]; }
};

class BlurTest : public FilterTest {
protected:
  // A texture holding the image, in rgba32float or rgba16float.
  std::shared_ptr<TextureHolder> texture_of(const Image& image,
                                            TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    std::vector<std::byte> bytes;
    // Half textures get each float through float_to_half, four halves per texel in r, g, b, a
    // order.
    if (format == TextureDesc::rgba16float) {
      std::vector<std::uint16_t> halves;
      for (const Rgba& t : image.texels) {
        for (const float v : {t.r, t.g, t.b, t.a}) halves.push_back(shaders::float_to_half(v));
      }
      bytes = bytes_of(halves);
    } else {
      bytes = bytes_of(image.texels);
    }
    return texture(desc(image.width, image.height, format), bytes);
  }

  // The texels of a 2D rgba32float or rgba16float texture.
  static Image image_of(const TextureHolder& holder) {
    Image image(holder.get_width(), holder.get_height());
    const std::vector<std::byte> bytes = stored(holder);
    if (holder.get_pixel_format() == TextureDesc::rgba16float) {
      // bytes.size() / 2 halves: the copy takes every byte read back, and the loop reads four
      // halves per texel.
      std::vector<std::uint16_t> halves(bytes.size() / 2);
      std::memcpy(halves.data(), bytes.data(), bytes.size());
      for (std::size_t i = 0; i < image.texels.size(); ++i) {
        image.texels[i] = {shaders::half_to_float(halves[4 * i]), shaders::half_to_float(halves[4 * i + 1]),
                           shaders::half_to_float(halves[4 * i + 2]), shaders::half_to_float(halves[4 * i + 3])};
      }
    } else {
      // Copies exactly width × height texels, so the read-back must hold at least that many bytes.
      std::memcpy(image.texels.data(), bytes.data(), image.texels.size() * sizeof(Rgba));
    }
    return image;
  }

  // The floats of any buffer, private ones included.
  static std::vector<float> floats_of(const void* buffer_handle) {
    // Division truncates, so trailing bytes that do not fill a whole float are left out.
    const auto* buffer = static_cast<const mtl::Buffer*>(buffer_handle);
    std::vector<float> values(buffer->length() / sizeof(float));
    std::memcpy(values.data(), buffer->gpu_contents(), values.size() * sizeof(float));
    return values;
  }
  static std::vector<float> floats_of(const MemoryHolder& holder) { return floats_of(holder.get_memory()); }

  static std::shared_ptr<MemoryHolder> buffer_of(const void* queue, const std::vector<float>& values) {
    // A read_write buffer initialised from the floats, which floats_of can read back.
    return MemoryHolder::Make(queue, values.data(), values.size() * sizeof(float), MemoryDesc::read_write);
  }
};

// The names of the functions the trace recorded, in order.
inline std::vector<std::string> functions_of(const std::vector<mtl::TracedDispatch>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.function);
  return names;
}

// The grid a dispatch covered, rounded up to whole threadgroups.
inline std::size_t grid_width(const mtl::TracedDispatch& d) {
  // Threadgroups times threads per group along x: for 10 texels in groups of 8, the trace gives 2
  // · 8 = 16, not 10.
  return d.threadgroups.width * d.threads_per_threadgroup.width;
}

// A normalised Gaussian of n taps centred on n / 2, in double precision.
inline std::vector<double> gaussian(std::size_t n, double sigma) {
  std::vector<double> w(n);
  double sum = 0;
  // half is floor(n / 2): for n = 5 it is 2, giving offsets −2..2; for n = 4 it is also 2, giving
  // offsets −2..1.
  const double half = std::floor(n * 0.5);
  // i is converted to double before half is subtracted, so taps left of the centre get negative
  // offsets instead of wrapping as size_t.
  for (std::size_t i = 0; i < n; ++i) sum += w[i] = std::exp(-0.5 * std::pow((i - half) / sigma, 2));
  // Dividing by the sum makes the taps add up to 1, so a flat plane stays flat under convolve.
  for (double& v : w) v /= sum;
  return w;
}

// A separable convolution with clamp-to-edge, taps centred on n / 2.
inline Plane convolve(const Plane& in, const std::vector<double>& taps) {
  const auto clamp = [](std::int64_t i, std::size_t n) {
    // Indices below 0 become 0 and those past the end become n − 1, repeating the edge texel; n
    // must be at least 1.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1));
  };
  // Tap k reads offset k − half; taps.size() / 2 equals gaussian's floor(n / 2), so both centre on
  // the same tap.
  const auto half = static_cast<std::int64_t>(taps.size() / 2);
  Plane rows(in.width, in.height);
  // The first pass runs along rows into `rows` and the second along the columns of `rows`; both
  // accumulate into zero-filled planes.
  for (std::size_t y = 0; y < in.height; ++y)
    for (std::size_t x = 0; x < in.width; ++x)
      for (std::size_t k = 0; k < taps.size(); ++k)
        rows.at(x, y) += taps[k] * in.at(clamp(static_cast<std::int64_t>(x + k) - half, in.width), y);
  Plane out(in.width, in.height);
  for (std::size_t y = 0; y < in.height; ++y)
    for (std::size_t x = 0; x < in.width; ++x)
      for (std::size_t k = 0; k < taps.size(); ++k)
        out.at(x, y) += taps[k] * rows.at(x, clamp(static_cast<std::int64_t>(y + k) - half, in.height));
  return out;
}

// The mean of each f × f block.
inline Plane box_reduce(const Plane& in, std::size_t f) {
  // Integer division drops any partial block at the right and bottom: a 10 × 7 plane with f = 4
  // gives 2 × 1. f must not be 0.
  Plane out(in.width / f, in.height / f);
  for (std::size_t y = 0; y < out.height; ++y)
    for (std::size_t x = 0; x < out.width; ++x) {
      double sum = 0;
      for (std::size_t j = 0; j < f; ++j)
        for (std::size_t i = 0; i < f; ++i) sum += in.at(x * f + i, y * f + j);
      out.at(x, y) = sum / static_cast<double>(f * f);
    }
  return out;
}

// Linear interpolation between texel centres onto a width × height grid, clamped at the border.
inline Plane stretch(const Plane& in, std::size_t width, std::size_t height) {
  const auto axis = [](std::size_t i, std::size_t out, std::size_t n) {
    // Maps output centre i into input coordinates: with out = 4 and n = 2, p is −0.25, 0.25, 0.75
    // and 1.25, clamped to 0, 0.25, 0.75 and 1.
    const double p = std::clamp((i + 0.5) * static_cast<double>(n) / static_cast<double>(out) - 0.5, 0.0, n - 1.0);
    const auto low = static_cast<std::size_t>(p);
    // low is the integer part; its neighbour is capped at n − 1, so the last sample pairs with
    // itself; the fraction weights the neighbour.
    return std::tuple{low, std::min(low + 1, n - 1), p - static_cast<double>(low)};
  };
  Plane out(width, height);
  for (std::size_t y = 0; y < height; ++y) {
    const auto [y0, y1, ty] = axis(y, height, in.height);
    for (std::size_t x = 0; x < width; ++x) {
      const auto [x0, x1, tx] = axis(x, width, in.width);
      // Interpolates along x in the two rows, then between those two results along y.
      const double top = in.at(x0, y0) * (1 - tx) + in.at(x1, y0) * tx;
      const double bottom = in.at(x0, y1) * (1 - tx) + in.at(x1, y1) * tx;
      out.at(x, y) = top * (1 - ty) + bottom * ty;
    }
  }
  return out;
}

inline Plane plane_of(const Image& image, int c) {
  Plane p(image.width, image.height);
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x) p.at(x, y) = image.channel(x, y, c);
  return p;
}

// The largest difference between a channel of an image and a plane.
inline double max_difference(const Image& image, int c, const Plane& expected) {
  // Starts at 0, so an empty image gives 0; the plane must be at least as large as the image.
  double worst = 0;
  for (std::size_t y = 0; y < image.height; ++y)
    for (std::size_t x = 0; x < image.width; ++x)
      worst = std::max(worst, std::fabs(image.channel(x, y, c) - expected.at(x, y)));
  return worst;
}

}  // namespace morvalen::test
