#include "common/image/openexr/OpenExrUnpack.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace morvalen::image_codecs::openexr {

namespace {

// The vector forms below, called from code built for the baseline: the system runs only on
// processors with AVX2 and F16C.
#define MORVALEN_AVX2_F16C [[gnu::target("avx2,f16c")]]

// Where one channel of the decoded image takes the samples of the current line from: a file
// channel's samples, or none (0).
struct Lane {
  const std::uint8_t* samples = nullptr;
  exr_pixel_type_t type = EXR_PIXEL_FLOAT;
};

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

// Pixels `first` to `count` - 1 of a line, one output after the other.
void convert_pixels(const Lane* lanes, int outputs, int first, int count, float* pixels) {
  for (int output = 0; output < outputs; ++output) {
    const Lane& lane = lanes[output];
    float* out = pixels + std::ptrdiff_t{first} * outputs + output;
    if (lane.samples == nullptr) {
      for (int x = first; x < count; ++x, out += outputs) *out = 0.0f;
    } else {
      const std::ptrdiff_t bytes = lane.type == EXR_PIXEL_HALF ? 2 : 4;
      convert_samples(lane.type, lane.samples + first * bytes, count - first, out, outputs);
    }
  }
}

// Eight half samples as floats. F16C converts every half as the table does but a signalling NaN,
// which it makes quiet: eight that hold an infinity or a NaN go through the table.
MORVALEN_AVX2_F16C __m256 halves_to_floats(const std::uint8_t* in) {
  const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i magnitudes = _mm_and_si128(bits, _mm_set1_epi16(0x7FFF));
  if (_mm_movemask_epi8(_mm_cmpgt_epi16(magnitudes, _mm_set1_epi16(0x7BFF))) == 0) return _mm256_cvtph_ps(bits);
  alignas(32) std::array<float, 8> floats;
  convert_samples(EXR_PIXEL_HALF, in, 8, floats.data(), 1);
  return _mm256_load_ps(floats.data());
}

MORVALEN_AVX2_F16C __m256 eight_samples(const Lane& lane, int x) {
  if (lane.samples == nullptr) return _mm256_setzero_ps();
  if (lane.type == EXR_PIXEL_HALF) return halves_to_floats(lane.samples + std::ptrdiff_t{x} * 2);
  return _mm256_loadu_ps(reinterpret_cast<const float*>(lane.samples + std::ptrdiff_t{x} * 4));
}

// Eight pixels of three channels, interleaved: a0 b0 c0 a1 b1 c1 ... c7.
MORVALEN_AVX2_F16C void store_three(__m256 a, __m256 b, __m256 c, float* out) {
  // a0 b0 c0 a1 b1 c1 a2 b2
  const __m256 ab0 =
      _mm256_blend_ps(_mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 2, 0)),
                      _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(0, 0, 0, 0, 1, 0, 0, 2)), 0b10010010);
  _mm256_storeu_ps(
      out, _mm256_blend_ps(ab0, _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0)), 0b00100100));
  // c2 a3 b3 c3 a4 b4 c4 a5
  const __m256 ab1 =
      _mm256_blend_ps(_mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 3, 0, 0, 4, 0, 0, 5)),
                      _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(0, 0, 3, 0, 0, 4, 0, 0)), 0b00100100);
  _mm256_storeu_ps(out + 8, _mm256_blend_ps(ab1, _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(2, 0, 0, 3, 0, 0, 4, 0)),
                                            0b01001001));
  // b5 c5 a6 b6 c6 a7 b7 c7
  const __m256 ab2 =
      _mm256_blend_ps(_mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 0, 6, 0, 0, 7, 0, 0)),
                      _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(5, 0, 0, 6, 0, 0, 7, 0)), 0b01001001);
  _mm256_storeu_ps(
      out + 16,
      _mm256_blend_ps(ab2, _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(0, 5, 0, 0, 6, 0, 0, 7)), 0b10010010));
}

// Eight pixels of four channels, interleaved: a0 b0 c0 d0 a1 ... d7.
MORVALEN_AVX2_F16C void store_four(__m256 a, __m256 b, __m256 c, __m256 d, float* out) {
  const __m256 ab_low = _mm256_unpacklo_ps(a, b), ab_high = _mm256_unpackhi_ps(a, b);  // a0 b0 a1 b1 | a4 b4 a5 b5
  const __m256 cd_low = _mm256_unpacklo_ps(c, d), cd_high = _mm256_unpackhi_ps(c, d);
  const __m256 p04 = _mm256_shuffle_ps(ab_low, cd_low, 0x44), p15 = _mm256_shuffle_ps(ab_low, cd_low, 0xEE);
  const __m256 p26 = _mm256_shuffle_ps(ab_high, cd_high, 0x44), p37 = _mm256_shuffle_ps(ab_high, cd_high, 0xEE);
  _mm256_storeu_ps(out, _mm256_permute2f128_ps(p04, p15, 0x20));
  _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(p26, p37, 0x20));
  _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(p04, p15, 0x31));
  _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(p26, p37, 0x31));
}

// The line's pixels eight at a time where its outputs are one, three or four channels of half or
// float samples (or 0); returns how many pixels it wrote.
MORVALEN_AVX2_F16C int convert_eights(const Lane* lanes, int outputs, int count, float* pixels) {
  const bool vectors =
      (outputs == 1 || outputs == 3 || outputs == 4) && std::all_of(lanes, lanes + outputs, [](const Lane& lane) {
        return lane.samples == nullptr || lane.type == EXR_PIXEL_HALF || lane.type == EXR_PIXEL_FLOAT;
      });
  if (!vectors) return 0;
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    float* out = pixels + std::ptrdiff_t{x} * outputs;
    const __m256 a = eight_samples(lanes[0], x);
    if (outputs == 1) {
      _mm256_storeu_ps(out, a);
    } else if (outputs == 3) {
      store_three(a, eight_samples(lanes[1], x), eight_samples(lanes[2], x), out);
    } else {
      store_four(a, eight_samples(lanes[1], x), eight_samples(lanes[2], x), eight_samples(lanes[3], x), out);
    }
  }
  return x;
}

#undef MORVALEN_AVX2_F16C

}  // namespace

void unpack_chunk(const Layout& layout, const Chunk& chunk, cv::Mat& image) {
  const int outputs = layout.outputs;
  std::array<Lane, 4> lanes;
  const std::uint8_t* line = chunk.bytes.data();
  for (int row = 0; row < chunk.height; ++row) {
    const std::int64_t y = std::int64_t{layout.window.min.y} + chunk.y + row;
    // The line's bytes and where each output's source starts in them, from the samplings that have
    // samples on it.
    std::uint64_t line_bytes = 0;
    std::array<std::uint64_t, 4> starts{};
    for (const Sampling& sampling : layout.samplings) {
      if (!sampling.samples_line(y)) continue;
      const auto samples = static_cast<std::uint64_t>(chunk.width / sampling.x_sampling);
      line_bytes += samples * sampling.sample_bytes;
      for (std::size_t output = 0; output < starts.size(); ++output) {
        starts[output] += samples * sampling.before_source[output];
      }
    }
    for (int output = 0; output < outputs; ++output) {
      const auto o = static_cast<std::size_t>(output);
      const int source = layout.sources[o];
      lanes[o] = source < 0 ? Lane{} : Lane{line + starts[o], layout.channels[static_cast<std::size_t>(source)].type};
    }
    float* pixels = image.ptr<float>(chunk.y + row) + std::ptrdiff_t{chunk.x} * outputs;
    const int converted = convert_eights(lanes.data(), outputs, chunk.width, pixels);
    convert_pixels(lanes.data(), outputs, converted, chunk.width, pixels);
    line += line_bytes;
  }
}

}  // namespace morvalen::image_codecs::openexr
