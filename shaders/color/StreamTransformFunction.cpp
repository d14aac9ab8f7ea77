// "kernel_stream_transform_ext": moves the source (index 0) between a stream colour space and the
// working space into the destination (index 1). Alpha passes through; for the colour c:
//   direction 1, stream to working:  c → T(c) → log⁻¹ → gamma⁻¹ → M_forward · (c, 1)
//   direction 0, working to stream:  c → M_inverse · (c, 1) → gamma → log → T(c)
//   any other direction: c unchanged,
// then c_out = mix(c_in, c, impact). T is the tetrahedral look-up in the 3D LUT at index 2 and
// applies when the flag at index 8 is set; the matrices and curves apply when the flag at
// index 9 is set, each curve when its block is enabled. Both directions together are the
// identity wherever the space's own parameters and LUTs are inverses of each other.
// Gamma block (linear side L, encoded side V, odd-symmetric: V(−L) = −V(L)):
//   encode  V = lin_side_slope·L                           for |L| < lin_side_break
//           V = lin_side_coeff·|L|^(1/base) − lin_side_offset   otherwise
//   decode  L = V / lin_side_slope                         for |V| < gamma_side_break
//           L = ((|V| + lin_side_offset) / lin_side_coeff)^base   otherwise
// Log block (linear side x, log side y), with a linear segment when linear_slope ≠ 0:
//   encode  y = linear_slope·x + linear_offset             for x ≤ lin_side_break
//           y = log_side_slope·log2(lin_side_slope·x + lin_side_offset) / log2_base
//               + log_side_offset                          otherwise
//   decode  x = (y − linear_offset) / linear_slope         for y ≤ log_side_break
//           x = (2^(log2_base·(y − log_side_offset) / log_side_slope) − lin_side_offset)
//               / lin_side_slope                           otherwise
// A block whose numbers would divide by zero or are not finite is skipped; a logarithm's
// argument below the smallest normal float is taken as that float, and powers stay finite.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "shaders/abi/color/StreamTransform.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/FastMath.h"
#include "shaders/runtime/Half.h"
#include "shaders/runtime/HalfTable.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowChunks.h"
#include "shaders/runtime/Sampler.h"

namespace morvalen::shaders {

namespace {

namespace arg = abi::stream_transform;

constexpr float smallest = std::numeric_limits<float>::min();

bool finite(std::initializer_list<float> values) {
  return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
}

class GammaCurve {
public:
  explicit GammaCurve(const arg::GammaBlock& block)
      : block_(block),
        usable_(block.enabled &&
                finite({block.base, block.lin_side_break, block.lin_side_coeff, block.lin_side_offset,
                        block.lin_side_slope, block.gamma_side_break}) &&
                block.base > 0.0f && block.lin_side_coeff > 0.0f),
        segment_(block.lin_side_slope > 0.0f) {}

  bool usable() const { return usable_; }
  const arg::GammaBlock& block() const { return block_; }

  void encode(float* __restrict values, std::size_t count) const {
    const float exponent = 1.0f / block_.base;
    const float lin_break = segment_ ? block_.lin_side_break : 0.0f;
    const float coeff = block_.lin_side_coeff, offset = block_.lin_side_offset, slope = block_.lin_side_slope;
    for (std::size_t i = 0; i < count; ++i) {
      const float v = values[i];
      const float a = std::fabs(v);
      const float curve = coeff * fast::pow(std::max(a, smallest), exponent) - offset;
      const float magnitude = a < lin_break ? slope * a : (a > 0.0f ? curve : 0.0f);
      values[i] = std::copysign(magnitude, v);
    }
  }

  void decode(float* __restrict values, std::size_t count) const {
    const float gamma_break = segment_ ? block_.gamma_side_break : 0.0f;
    const float slope = segment_ ? block_.lin_side_slope : 1.0f;
    const float scale = 1.0f / block_.lin_side_coeff, offset = block_.lin_side_offset, base = block_.base;
    constexpr float largest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
      const float v = values[i];
      const float a = std::fabs(v);
      const float curve = fast::pow(std::max((a + offset) * scale, smallest), base);
      const float magnitude = a < gamma_break ? a / slope : (a > 0.0f ? curve : 0.0f);
      values[i] = std::copysign(std::min(magnitude, largest), v);
    }
  }

private:
  arg::GammaBlock block_;
  bool usable_;
  bool segment_;
};

class LogCurve {
public:
  explicit LogCurve(const arg::LogBlock& block)
      : block_(block),
        usable_(block.enabled &&
                finite({block.base, block.log_side_slope, block.log_side_offset, block.lin_side_slope,
                        block.lin_side_offset, block.lin_side_break, block.log_side_break, block.linear_slope,
                        block.linear_offset, block.log2_base}) &&
                block.log2_base != 0.0f && block.log_side_slope != 0.0f && block.lin_side_slope != 0.0f),
        segment_(block.linear_slope != 0.0f) {}

  bool usable() const { return usable_; }
  const arg::LogBlock& block() const { return block_; }

  void encode(float* __restrict values, std::size_t count) const {
    const float scale = block_.log_side_slope / block_.log2_base;
    const float lin_break = segment_ ? block_.lin_side_break : -std::numeric_limits<float>::infinity();
    const float a = block_.lin_side_slope, b = block_.lin_side_offset, log_offset = block_.log_side_offset;
    const float line_slope = block_.linear_slope, line_offset = block_.linear_offset;
    for (std::size_t i = 0; i < count; ++i) {
      const float x = values[i];
      const float curve = scale * fast::log2(std::max(a * x + b, smallest)) + log_offset;
      values[i] = x <= lin_break ? line_slope * x + line_offset : curve;
    }
  }

  void decode(float* __restrict values, std::size_t count) const {
    const float scale = block_.log2_base / block_.log_side_slope;
    const float log_break = segment_ ? block_.log_side_break : -std::numeric_limits<float>::infinity();
    const float slope = segment_ ? block_.linear_slope : 1.0f;
    const float a = block_.lin_side_slope, b = block_.lin_side_offset, log_offset = block_.log_side_offset;
    const float line_offset = block_.linear_offset;
    constexpr float largest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < count; ++i) {
      const float y = values[i];
      const float curve = (fast::exp2(scale * (y - log_offset)) - b) / a;
      values[i] = std::clamp(y <= log_break ? (y - line_offset) / slope : curve, -largest, largest);
    }
  }

private:
  arg::LogBlock block_;
  bool usable_;
  bool segment_;
};

// The decoded value of every half float through the curves of the way in, kept for the last few
// curve settings: a stream's curves stay the same from frame to frame, so its table is worked out
// once, not at every dispatch. The key is the curves' bytes, flags made 0 or 1 as bound.
class DecodedTables {
public:
  using Key = std::array<unsigned char, sizeof(arg::GammaBlock) + sizeof(arg::LogBlock)>;
  using Table = std::shared_ptr<const std::vector<float>>;

  static Key key_of(const arg::GammaBlock& gamma, const arg::LogBlock& log) {
    Key key{};
    std::memcpy(key.data(), &gamma, sizeof(gamma));
    std::memcpy(key.data() + sizeof(gamma), &log, sizeof(log));
    return key;
  }

  // The table of `key`, made by `make` when it is not kept.
  template <typename Make>
  Table get(const Key& key, const Make& make) {
    const std::lock_guard lock(mutex_);
    const auto kept = std::ranges::find(entries_, key, &Entry::key);
    if (kept != entries_.end()) {
      std::rotate(entries_.begin(), kept, kept + 1);
      return entries_.front().table;
    }
    if (entries_.size() == capacity) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{key, std::make_shared<const std::vector<float>>(make())});
    return entries_.front().table;
  }

  static DecodedTables& instance() {
    static DecodedTables tables;
    return tables;
  }

private:
  static constexpr std::size_t capacity = 4;
  struct Entry {
    Key key;
    Table table;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // the most recently used first
};

class StreamTransform : RowChunkFunction {
public:
  static constexpr const auto& arguments = arg::arguments;

  StreamTransform(const Arguments& args, const Grid& grid)
      : RowChunkFunction(args, grid),
        lut_(args.texture(arg::lut)),
        gamma_(args.record<arg::GammaBlock>(arg::gamma, {offsetof(arg::GammaBlock, enabled)})),
        log_(args.record<arg::LogBlock>(arg::log, {offsetof(arg::LogBlock, enabled)})),
        forward_(args.value<arg::Matrix4>(arg::forward_matrix)),
        inverse_(args.value<arg::Matrix4>(arg::inverse_matrix)),
        direction_(args.value<std::int32_t>(arg::direction)),
        use_lut_(args.value<std::uint8_t>(arg::lut_enabled) != 0),
        use_function_(args.value<std::uint8_t>(arg::function_enabled) != 0),
        impact_(args.value<float>(arg::impact)),
        forward_identity_(is_identity(forward_)),
        inverse_identity_(is_identity(inverse_)) {
    if (!std::isfinite(impact_)) impact_ = 0.0f;
    if (direction_ != arg::direction_input && direction_ != arg::direction_output) impact_ = 0.0f;
    // A source of half floats on its way in through the curves alone: each component takes one
    // of 65,536 values, whose decoded values are worked out once, by the very same curves.
    const bool curves = log_.usable() || gamma_.usable();
    if (impact_ != 0.0f && direction_ == arg::direction_input && !use_lut_ && use_function_ && curves &&
        source_.format() == PixelFormat::rgba16_float) {
      table_ = DecodedTables::instance().get(DecodedTables::key_of(gamma_.block(), log_.block()), [this] {
        std::vector<float> decoded(65536);
        for (std::uint32_t h = 0; h < 65536; ++h) decoded[h] = half_to_float(static_cast<std::uint16_t>(h));
        decode(decoded.data(), decoded.size());
        return decoded;
      });
      decoded_ = table_->data();
    }
  }

  void operator()(RowRange rows) const {
    if (decoded_ && impact_ == 1.0f && destination_.format() == PixelFormat::rgba16_float) {
      return look_up_into_halves(rows);
    }
    write_rows(rows, [this](float4* texels, std::size_t count, std::size_t x0, std::size_t y, std::size_t z) {
      if (decoded_ && impact_ == 1.0f) {
        look_up(
            source_.texel(x0, y, z), count,
            [texels](std::size_t i, __m256 pair) { _mm256_storeu_ps(&texels[i].x, pair); },
            [texels](std::size_t i, float4 texel) { texels[i] = texel; });
        return;
      }
      source_.read_row(texels, count, x0, y, z);
      if (impact_ == 0.0f) return;
      const auto* halves = decoded_ ? reinterpret_cast<const std::uint16_t*>(source_.texel(x0, y, z)) : nullptr;
      transform(texels, count, halves);
    });
  }

private:
  // Through the curves of the way in, in place.
  void decode(float* values, std::size_t count) const {
    if (log_.usable()) log_.decode(values, count);
    if (gamma_.usable()) gamma_.decode(values, count);
  }

  // The way in of half-float texels at full impact, two texels at a time: the curves looked up,
  // then the forward matrix, in the arithmetic of `multiply`. Each pair goes to put_pair(i, pair)
  // (texels i and i + 1), a last single texel to put_one(i, texel).
  template <typename PutPair, typename PutOne>
  void look_up(const std::byte* halves, std::size_t count, const PutPair& put_pair, const PutOne& put_one) const {
    // Locals, not members: the stores through put_pair could otherwise alias them, and they
    // would be reloaded for every pair.
    const float* const table = decoded_;
    std::size_t i = 0;
    if (use_function_ && !forward_identity_) {
      const ForwardColumns columns(forward_);
      for (; i + 2 <= count; i += 2) put_pair(i, columns.look_up(table, halves + 8 * i));
    } else {
      for (; i + 2 <= count; i += 2) put_pair(i, lookup_half_pair(table, halves + 8 * i));
    }
    if (i < count) {
      const auto* last = reinterpret_cast<const std::uint16_t*>(halves + 8 * i);
      float4 texel{0.0f, 0.0f, 0.0f, half_to_float(last[3])};
      transform(&texel, 1, last);
      put_one(i, texel);
    }
  }

  // The forward matrix column by column, for two looked-up texels at a time.
  class ForwardColumns {
  public:
    explicit ForwardColumns(const arg::Matrix4& matrix)
        : column_{_mm_setr_ps(matrix.m[0], matrix.m[1], matrix.m[2], 0.0f),
                  _mm_setr_ps(matrix.m[4], matrix.m[5], matrix.m[6], 0.0f),
                  _mm_setr_ps(matrix.m[8], matrix.m[9], matrix.m[10], 0.0f),
                  _mm_setr_ps(matrix.m[12], matrix.m[13], matrix.m[14], 0.0f)} {}

    // Two texels looked up in `table` and through the matrix, [r g b a | r g b a]. Each decoded
    // channel is broadcast straight from the table into its column product, which keeps the loop
    // off the shuffle unit that assembling looked-up values into vectors would crowd.
    __m256 look_up(const float* table, const std::byte* halves) const {
      const __m256 alpha = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves)));
      return _mm256_blend_ps(_mm256_setr_m128(texel(table, halves), texel(table, halves + 8)), alpha, 0b10001000);
    }

  private:
    __m128 texel(const float* table, const std::byte* bytes) const {
      std::uint64_t bits;
      std::memcpy(&bits, bytes, sizeof(bits));
      const __m128 r = _mm_broadcast_ss(table + (bits & 0xffff));
      const __m128 g = _mm_broadcast_ss(table + ((bits >> 16) & 0xffff));
      const __m128 b = _mm_broadcast_ss(table + ((bits >> 32) & 0xffff));
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(column_[0], r), _mm_mul_ps(column_[1], g)), _mm_mul_ps(column_[2], b));
      return _mm_add_ps(sum, column_[3]);
    }

    __m128 column_[4];
  };

  // The same into a destination of half floats, written as it is read, without a float row.
  void look_up_into_halves(RowRange rows) const {
    for (std::size_t row = rows.begin; row < rows.end; ++row) {
      const auto [y, z] = row_position(row, grid_);
      if (y >= destination_.height() || z >= destination_.depth()) continue;
      std::byte* out = destination_.row(y, z);
      look_up(
          source_.row(y, z), columns_,
          [out](std::size_t i, __m256 pair) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm256_cvtps_ph(pair, _MM_FROUND_TO_NEAREST_INT));
          },
          [out](std::size_t i, float4 texel) { store_half4(out + 8 * i, texel); });
    }
  }

  // `halves`, when given, are the source texels as stored: the curves of the way in are then
  // looked up.
  void transform(float4* texels, std::size_t count, const std::uint16_t* halves) const {
    alignas(32) float channel[3][chunk];
    alignas(32) float4 original[chunk];
    if (impact_ != 1.0f) std::copy_n(texels, count, original);
    const bool input = direction_ == arg::direction_input;
    if (input && use_lut_) apply_lut(texels, count);
    if (halves) {
      for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) channel[c][i] = decoded_[halves[4 * i + c]];
      }
    } else {
      split(texels, count, channel);
    }
    if (use_function_) {
      if (input) {
        if (!halves) {
          for (float* c : channel) decode(c, count);
        }
        if (!forward_identity_) multiply(forward_, channel, count);
      } else {
        if (!inverse_identity_) multiply(inverse_, channel, count);
        for (float* c : channel) {
          if (gamma_.usable()) gamma_.encode(c, count);
          if (log_.usable()) log_.encode(c, count);
        }
      }
    }
    join(channel, texels, count);
    if (!input && use_lut_) apply_lut(texels, count);
    if (impact_ != 1.0f) {
      for (std::size_t i = 0; i < count; ++i) {
        const float alpha = original[i].w;
        texels[i] = mix(original[i], texels[i], impact_);
        texels[i].w = alpha;
      }
    }
  }

  void apply_lut(float4* texels, std::size_t count) const { lookup_lut3d_row(lut_, texels, count); }

  static void split(const float4* texels, std::size_t count, float (&channel)[3][chunk]) {
    for (std::size_t i = 0; i < count; ++i) {
      channel[0][i] = texels[i].x;
      channel[1][i] = texels[i].y;
      channel[2][i] = texels[i].z;
    }
  }

  static void join(const float (&channel)[3][chunk], float4* texels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      texels[i].x = channel[0][i];
      texels[i].y = channel[1][i];
      texels[i].z = channel[2][i];
    }
  }

  static bool is_identity(const arg::Matrix4& matrix) {
    for (int i = 0; i < 16; ++i) {
      if (matrix.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
  }

  // c ← M · (c, 1), M column by column.
  static void multiply(const arg::Matrix4& matrix, float (&channel)[3][chunk], std::size_t count) {
    const float* m = matrix.m;
    for (std::size_t i = 0; i < count; ++i) {
      const float r = channel[0][i], g = channel[1][i], b = channel[2][i];
      channel[0][i] = m[0] * r + m[4] * g + m[8] * b + m[12];
      channel[1][i] = m[1] * r + m[5] * g + m[9] * b + m[13];
      channel[2][i] = m[2] * r + m[6] * g + m[10] * b + m[14];
    }
  }

  Texture lut_;
  GammaCurve gamma_;
  LogCurve log_;
  arg::Matrix4 forward_;
  arg::Matrix4 inverse_;
  std::int32_t direction_;
  bool use_lut_;
  bool use_function_;
  float impact_;
  bool forward_identity_;
  bool inverse_identity_;
  // The decoded value of every half float, when the source's are looked up (held by `table_`).
  DecodedTables::Table table_;
  const float* decoded_ = nullptr;
};

}  // namespace

constinit const FunctionEntry kernel_stream_transform_ext = function_entry<StreamTransform>(arg::name);

}  // namespace morvalen::shaders
