#include "shaders/runtime/Resampling.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "shaders/abi/filters/Resample.h"
#include "shaders/runtime/RowSums.h"

namespace morvalen::shaders {

// The taps of one output texel along an axis; an identity axis has the single tap (i, 1).
struct TapSpan {
  const std::uint32_t* index;
  const float* weight;
  std::size_t count;
};

namespace {

double tent(double t) { return t < 1.0 ? 1.0 - t : 0.0; }

double catmull_rom(double t) {
  if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
  if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
  return 0.0;
}

constexpr float unit_weight = 1.0f;

TapSpan taps_of(const AxisTaps& axis, std::size_t i, const std::uint32_t& identity_index) {
  if (axis.identity()) return {&identity_index, &unit_weight, 1};
  const std::uint32_t first = axis.first(i);
  return {axis.indices() + first, axis.weights() + first, axis.first(i + 1) - first};
}

}  // namespace

ResampleFilter resample_filter(std::int32_t mode, const char* function) {
  using namespace abi::resample;
  switch (abi::checked_mode<std::runtime_error>(modes, mode, std::string(function) + ": resampling mode")) {
    case bilinear:
      return ResampleFilter::linear;
    case bicubic:
      return ResampleFilter::cubic;
    case box_average:
      return ResampleFilter::box;
  }
  return ResampleFilter::linear;
}

AxisTaps::AxisTaps(ResampleFilter filter, std::uint32_t input_size, std::uint32_t output_size)
    : identity_(input_size == output_size) {
  if (identity_) return;
  first_.reserve(output_size + 1);
  std::vector<double> weights;
  const double scale = static_cast<double>(input_size) / static_cast<double>(output_size);
  for (std::uint32_t i = 0; i < output_size; ++i) {
    const std::size_t begin = index_.size();
    first_.push_back(static_cast<std::uint32_t>(begin));
    weights.clear();
    // Taps falling on the same clamped input texel are merged.
    const auto add = [&](std::int64_t j, double weight) {
      if (input_size == 0 || weight == 0.0) return;
      const auto index = static_cast<std::uint32_t>(std::clamp<std::int64_t>(j, 0, input_size - 1));
      if (index_.size() > begin && index_.back() == index) {
        weights.back() += weight;
      } else {
        index_.push_back(index);
        weights.push_back(weight);
      }
    };
    if (filter == ResampleFilter::box) {
      const double low = i * scale;
      const double high = (i + 1) * scale;
      for (auto j = static_cast<std::int64_t>(std::floor(low)); static_cast<double>(j) < high; ++j) {
        add(j, std::min(high, static_cast<double>(j + 1)) - std::max(low, static_cast<double>(j)));
      }
    } else {
      const double support = filter == ResampleFilter::linear ? 1.0 : 2.0;
      const double stretch = std::max(1.0, scale);
      const double centre = (i + 0.5) * scale;
      const auto j0 = static_cast<std::int64_t>(std::ceil(centre - support * stretch - 0.5));
      const auto j1 = static_cast<std::int64_t>(std::floor(centre + support * stretch - 0.5));
      for (std::int64_t j = j0; j <= j1; ++j) {
        const double t = std::fabs(static_cast<double>(j) + 0.5 - centre) / stretch;
        add(j, filter == ResampleFilter::linear ? tent(t) : catmull_rom(t));
      }
    }
    double sum = 0.0;
    for (const double w : weights) sum += w;
    for (const double w : weights) weight_.push_back(static_cast<float>(sum != 0.0 ? w / sum : 0.0));
  }
  first_.push_back(static_cast<std::uint32_t>(index_.size()));
  find_blocks();
}

void AxisTaps::find_blocks() {
  const std::size_t size = first_.size() - 1;
  halving_block_.assign(size, false);
  consecutive_block_.assign(size, false);
  const auto taps = [&](std::size_t o) { return first_[o + 1] - first_[o]; };
  const auto consecutive = [&](std::size_t o) {
    return taps(o) != 0 && index_[first_[o + 1] - 1] - index_[first_[o]] == taps(o) - 1;
  };
  constexpr std::size_t block = 16;
  // From output texel o rightwards, scanned from the right: `run` texels follow their left
  // neighbour two input texels on with the same taps and weights; `consecutive_run` texels take
  // consecutive inputs; `up` texels have t or t + 1 taps and `down` texels t − 1 or t, with t the
  // taps of texel o.
  std::size_t run = 0;
  std::size_t consecutive_run = 0;
  std::size_t up = 0;
  std::size_t down = 0;
  for (std::size_t o = size; o-- > 0;) {
    const bool last = o + 1 == size;
    const bool follows = !last && consecutive(o) && taps(o + 1) == taps(o) &&
                         index_[first_[o + 1]] == index_[first_[o]] + 2 &&
                         std::memcmp(&weight_[first_[o]], &weight_[first_[o + 1]], taps(o) * sizeof(float)) == 0;
    run = follows ? run + 1 : 0;
    halving_block_[o] = consecutive(o) && run >= block - 1;
    consecutive_run = consecutive(o) ? consecutive_run + 1 : 0;
    const std::uint32_t t = taps(o);
    const std::uint32_t next = last ? 0 : taps(o + 1);
    const std::size_t next_up = up;
    const std::size_t next_down = down;
    up = 1 + (last ? 0 : next == t ? next_up : next == t + 1 ? next_down : 0);
    down = 1 + (last ? 0 : next == t ? next_down : next + 1 == t ? next_up : 0);
    consecutive_block_[o] = consecutive_run >= block && std::max(up, down) >= block;
  }
}

std::size_t AxisTaps::max_span() const {
  std::size_t widest = identity_ ? 1 : 0;
  for (std::size_t i = 0; i + 1 < first_.size(); ++i) {
    if (first_[i + 1] == first_[i]) continue;
    widest = std::max<std::size_t>(widest, index_[first_[i + 1] - 1] - index_[first_[i]] + 1);
  }
  return widest;
}

double AxisTaps::mean_taps() const {
  if (identity_ || first_.size() < 2) return 1.0;
  return static_cast<double>(index_.size()) / static_cast<double>(first_.size() - 1);
}

ResampledInput::ResampledInput(const Texture& input, ResampleFilter filter, std::uint32_t width, std::uint32_t height,
                               std::uint32_t depth)
    : input_(input),
      width_(width),
      same_size_(input.width() == width && input.height() == height && input.depth() == depth),
      single_texel_(input.width() == 1 && input.height() == 1 && input.depth() == 1),
      // Neither an input of the output's size nor a single texel is read through taps: their axes
      // are built as identities, which costs nothing each time a function is set up.
      x_(filter, taps_needed() ? input.width() : width, width),
      y_(filter, taps_needed() ? input.height() : height, height),
      z_(filter, taps_needed() ? input.depth() : depth, depth) {
  if (same_size_ || single_texel_) return;
  direct_rows_ =
      !x_.identity() && (input.format() == PixelFormat::rgba16_float || input.format() == PixelFormat::rgba32_float);
  if (direct_rows_) {
    // The input columns that the output columns of each strip reach, counted from the left.
    std::size_t reach = 0;
    for (std::size_t begin = 0; begin < width; begin += strip_texels) {
      const std::size_t end = std::min<std::size_t>(begin + strip_texels, width);
      for (std::uint32_t k = x_.first(begin); k < x_.first(end); ++k)
        reach = std::max<std::size_t>(reach, x_.index(k) + 1);
      strip_reach_.push_back(static_cast<std::uint32_t>(reach));
    }
  }
  if (y_.identity() || direct_rows_) return;
  // The ring serves outputs that each read one input slice whole, and pays when input rows are
  // read for more than one output row.
  for (std::uint32_t k = 0; !z_.identity() && k < depth; ++k) {
    if (z_.first(k + 1) - z_.first(k) != 1 || z_.weight(z_.first(k)) != 1.0f) return;
  }
  // Slots for every input row between an output row's first and last tap (a tap of weight 0
  // inside is left out, so the taps may skip a row), so that no two of its rows share a slot.
  const std::size_t slots = y_.max_span();
  const bool rows_reused = y_.taps() > input.height();
  if (rows_reused && slots <= max_ring_slots && slots * input.width() * sizeof(float4) <= max_ring_bytes) {
    ring_slots_ = slots;
  }
}

std::size_t ResampledInput::texels_per_row() const {
  if (same_size_) return width_;
  // One tap along each axis for every output texel.
  if (single_texel_) return input_.width() + width_;
  const double rows = y_.mean_taps() * z_.mean_taps();
  const double columns = x_.identity() ? width_ : static_cast<double>(x_.taps());
  return static_cast<std::size_t>(rows * static_cast<double>(input_.width()) + columns);
}

void ResampledInput::row(std::size_t y, std::size_t z, float4* target, float4* scratch) const {
  Reader(*this, scratch, 0).row(y, z, target);
}

ResampledInput::Reader::Reader(const ResampledInput& input, float4* scratch, std::size_t ring_slots)
    : input_(input), ring_(scratch), line_(scratch + ring_slots * input.input_.width()), ring_slots_(ring_slots) {
  if (ring_slots_ != 0) held_.fill(-1);
}

const float4* ResampledInput::Reader::input_row(std::uint32_t y, std::uint32_t z) {
  const Texture& texture = input_.input_;
  const auto key = static_cast<std::int64_t>(z) * texture.height() + y;
  const std::size_t slot = static_cast<std::size_t>(key) % ring_slots_;
  float4* line = ring_ + slot * texture.width();
  if (held_[slot] != key) {
    texture.read_row(line, texture.width(), 0, y, z);
    held_[slot] = key;
  }
  return line;
}

void ResampledInput::Reader::row(std::size_t y, std::size_t z, float4* target) {
  const ResampledInput& in = input_;
  if (in.same_size_) {
    in.input_.read_row(target, in.width_, 0, y, z);
    return;
  }
  if (in.single_texel_) {
    std::fill(target, target + in.width_, in.input_.read(0));
    return;
  }
  const auto row_index = static_cast<std::uint32_t>(y);
  const auto slice_index = static_cast<std::uint32_t>(z);
  const TapSpan rows = taps_of(in.y_, y, row_index);
  const TapSpan slices = taps_of(in.z_, z, slice_index);
  if (in.direct_rows_ && rows.count * slices.count <= max_direct_rows) return direct_row(y, rows, slices, target);
  const std::size_t input_width = in.input_.width();
  // Along y and z first, at the input's width; straight into the target when x keeps its size.
  // Each sum starts from +0 (as an accumulator cleared to zero would), so that signed zeros come
  // out the same whichever path made the row.
  float4* line = in.x_.identity() ? target : line_;
  const float4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  if (rows.count * slices.count == 1 && rows.weight[0] == 1.0f && slices.weight[0] == 1.0f) {
    in.input_.read_row(line, input_width, 0, rows.index[0], slices.index[0]);
  } else if (ring_slots_ != 0) {
    // The rows between the first and the last tap fit the ring, so every row converted here
    // stays while the sum runs; the sum goes a chunk of columns at a time through all rows, the
    // line's chunk kept in cache.
    const float4* sources[max_ring_slots];
    float weights[max_ring_slots];
    for (std::size_t j = 0; j < rows.count; ++j) {
      sources[j] = input_row(rows.index[j], slices.index[0]);
      weights[j] = slices.weight[0] * rows.weight[j];
    }
    sum_rows(sources, weights, rows.count, line, 0, input_width);
  } else {
    constexpr std::size_t chunk = 256;
    alignas(32) float4 texels[chunk];
    for (std::size_t k = 0; k < slices.count; ++k) {
      for (std::size_t j = 0; j < rows.count; ++j) {
        const float weight = slices.weight[k] * rows.weight[j];
        const bool first = k == 0 && j == 0;
        for (std::size_t x0 = 0; x0 < input_width; x0 += chunk) {
          const std::size_t count = std::min(chunk, input_width - x0);
          in.input_.read_row(texels, count, x0, rows.index[j], slices.index[k]);
          float4* out = line + x0;
          if (first) {
            for (std::size_t i = 0; i < count; ++i) out[i] = zero + texels[i] * weight;
          } else {
            for (std::size_t i = 0; i < count; ++i) out[i] += texels[i] * weight;
          }
        }
      }
    }
  }
  if (!in.x_.identity()) in.x_.sum(line, target);
}

void ResampledInput::Reader::direct_row(std::size_t y, const TapSpan& rows, const TapSpan& slices, float4* target) {
  const ResampledInput& in = input_;
  const Texture& texture = in.input_;
  const bool copy = rows.count * slices.count == 1 && rows.weight[0] == 1.0f && slices.weight[0] == 1.0f;
  const bool half = texture.format() == PixelFormat::rgba16_float;
  const std::byte* half_rows[max_direct_rows];
  const float4* float_rows[max_direct_rows];
  float weights[max_direct_rows];
  std::size_t count = 0;
  for (std::size_t k = 0; k < slices.count; ++k) {
    for (std::size_t j = 0; j < rows.count; ++j, ++count) {
      half_rows[count] = texture.row(rows.index[j], slices.index[k]);
      float_rows[count] = reinterpret_cast<const float4*>(half_rows[count]);
      weights[count] = slices.weight[k] * rows.weight[j];
    }
  }
  // The input rows that the next output row adds to these, fetched a strip at a time while
  // this row is made, so that rows taken in order wait less on memory.
  const std::byte* coming[max_coming_rows];
  std::size_t coming_count = 0;
  if (slices.count == 1 && y + 1 < in.y_.outputs()) {
    const std::uint32_t next_row = static_cast<std::uint32_t>(y + 1);
    const TapSpan next = taps_of(in.y_, next_row, next_row);
    for (std::size_t j = 0; j < next.count && coming_count < max_coming_rows; ++j) {
      if (next.index[j] > rows.index[rows.count - 1])
        coming[coming_count++] = texture.row(next.index[j], slices.index[0]);
    }
  }
  const std::size_t texel_bytes = texture.bytes_per_texel();
  // Input columns summed along y and z just before the output columns that reach them, so that
  // the line's piece is still in cache when the sums along x read it.
  std::size_t summed = 0;
  for (std::size_t strip = 0; strip < in.strip_reach_.size(); ++strip) {
    const std::size_t reach = in.strip_reach_[strip];
    if (reach > summed) {
      for (std::size_t j = 0; j < coming_count; ++j) {
        for (std::size_t b = summed * texel_bytes; b < reach * texel_bytes; b += 64) {
          _mm_prefetch(reinterpret_cast<const char*>(coming[j] + b), _MM_HINT_T0);
        }
      }
      if (copy) {
        texture.read_row(line_ + summed, reach - summed, summed, rows.index[0], slices.index[0]);
      } else if (half) {
        sum_half_rows(half_rows, weights, count, line_, summed, reach);
      } else {
        sum_rows(float_rows, weights, count, line_, summed, reach);
      }
      summed = reach;
    }
    const std::size_t begin = strip * strip_texels;
    in.x_.sum(line_, target, begin, std::min<std::size_t>(begin + strip_texels, in.width_));
  }
}

}  // namespace morvalen::shaders
