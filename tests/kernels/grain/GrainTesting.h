#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gpu/GpuFixture.h"
#include "mtl/DispatchTrace.h"
#include "shaders/runtime/Half.h"
#include "state/State.h"

// Frames, states and statistics for the grain tests.
namespace morvalen::test {

struct Pixel {
  float r, g, b, a;
};

// The default render state with the grain canvas given.
inline State grain_state(float canvas_width, float canvas_height) {
  State state;
  state.grain_options.canvas_size = {canvas_width, canvas_height};
  return state;
}

// The draws a grain engine set seeded with `seed` gives: from two consecutive engine outputs
// x1, x2 the double (x1 + x2 · 2^32) · 2^−64, rounded to float.
inline std::vector<float> reference_draws(std::uint32_t seed, std::size_t count) {
  std::mt19937 engine(seed);
  std::vector<float> draws;
  for (std::size_t i = 0; i < count; ++i) {
    const double low = engine();
    const double high = engine();
    draws.push_back(static_cast<float>((low + high * 4294967296.0) * std::ldexp(1.0, -64)));
  }
  return draws;
}

inline std::vector<std::string> functions(const std::vector<mtl::TracedDispatch>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.function);
  return names;
}

// Whether a dispatch's threadgroups are the fewest that cover width × height threads.
inline bool covers(const mtl::TracedDispatch& dispatch, std::size_t width, std::size_t height) {
  const auto fits = [](std::size_t groups, std::size_t threads, std::size_t size) {
    return threads > 0 && groups == (size + threads - 1) / threads;
  };
  return fits(dispatch.threadgroups.width, dispatch.threads_per_threadgroup.width, width) &&
         fits(dispatch.threadgroups.height, dispatch.threads_per_threadgroup.height, height);
}

// Mean and standard deviation of one channel, and the correlation of two.
struct ChannelStats {
  double mean = 0.0;
  double deviation = 0.0;
};

inline ChannelStats stats(const std::vector<Pixel>& pixels, float Pixel::*channel) {
  double sum = 0.0;
  double squares = 0.0;
  for (const Pixel& p : pixels) {
    sum += p.*channel;
    squares += static_cast<double>(p.*channel) * (p.*channel);
  }
  const double n = static_cast<double>(pixels.size());
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

inline double correlation(const std::vector<Pixel>& pixels, float Pixel::*first, float Pixel::*second) {
  const ChannelStats a = stats(pixels, first);
  const ChannelStats b = stats(pixels, second);
  double sum = 0.0;
  for (const Pixel& p : pixels) sum += (p.*first - a.mean) * (p.*second - b.mean);
  return sum / static_cast<double>(pixels.size()) / (a.deviation * b.deviation);
}

class GrainTest : public GpuTest {
protected:
  // A frame of one grey level with alpha 1.
  std::shared_ptr<TextureHolder> flat(std::size_t width, std::size_t height, float level,
                                      TextureDesc::PixelFormat format = TextureDesc::rgba32float) const {
    std::vector<float> texels(width * height * 4, level);
    for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1.0f;
    if (format == TextureDesc::rgba32float) return texture(desc(width, height), bytes_of(texels));
    std::vector<std::uint16_t> halves;
    for (const float v : texels) halves.push_back(shaders::float_to_half(v));
    return texture(desc(width, height, format), bytes_of(halves));
  }

  // The texels of an rgba32float or rgba16float texture.
  static std::vector<Pixel> pixels(const TextureHolder& texture) {
    const std::vector<std::byte> bytes = stored(texture);
    std::vector<Pixel> result(texture.get_width() * texture.get_height());
    for (std::size_t i = 0; i < result.size(); ++i) {
      float v[4];
      for (std::size_t c = 0; c < 4; ++c) {
        if (texture.get_pixel_format() == TextureDesc::rgba16float) {
          std::uint16_t half;
          std::memcpy(&half, bytes.data() + (i * 4 + c) * 2, 2);
          v[c] = shaders::half_to_float(half);
        } else {
          std::memcpy(&v[c], bytes.data() + (i * 4 + c) * 4, 4);
        }
      }
      result[i] = {v[0], v[1], v[2], v[3]};
    }
    return result;
  }
};

}  // namespace morvalen::test
