#include "shaders/runtime/Resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "shaders/abi/filters/Resample.h"

namespace morvalen::shaders {

namespace {

double tent(double t) { return t < 1.0 ? 1.0 - t : 0.0; }

double catmull_rom(double t) {
  if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
  if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
  return 0.0;
}

// The taps of one output texel along an axis; an identity axis has the single tap (i, 1).
struct TapSpan {
  const std::uint32_t* index;
  const float* weight;
  std::size_t count;
};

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
}

ResampledInput::ResampledInput(const Texture& input, ResampleFilter filter, std::uint32_t width, std::uint32_t height,
                               std::uint32_t depth)
    : input_(input),
      width_(width),
      same_size_(input.width() == width && input.height() == height && input.depth() == depth),
      single_texel_(input.width() == 1 && input.height() == 1 && input.depth() == 1),
      x_(filter, input.width(), width),
      y_(filter, input.height(), height),
      z_(filter, input.depth(), depth) {}

void ResampledInput::row(std::size_t y, std::size_t z, float4* target, float4* scratch) const {
  if (same_size_) {
    input_.read_row(target, width_, 0, y, z);
    return;
  }
  if (single_texel_) {
    std::fill(target, target + width_, input_.read(0));
    return;
  }
  const auto row_index = static_cast<std::uint32_t>(y);
  const auto slice_index = static_cast<std::uint32_t>(z);
  const TapSpan rows = taps_of(y_, y, row_index);
  const TapSpan slices = taps_of(z_, z, slice_index);
  const std::size_t input_width = input_.width();
  // Along y and z first, at the input's width; straight into the target when x keeps its size.
  float4* line = x_.identity() ? target : scratch;
  if (rows.count * slices.count == 1 && rows.weight[0] == 1.0f && slices.weight[0] == 1.0f) {
    input_.read_row(line, input_width, 0, rows.index[0], slices.index[0]);
  } else {
    std::memset(static_cast<void*>(line), 0, input_width * sizeof(float4));
    constexpr std::size_t chunk = 256;
    alignas(32) float4 texels[chunk];
    for (std::size_t k = 0; k < slices.count; ++k) {
      for (std::size_t j = 0; j < rows.count; ++j) {
        const float weight = slices.weight[k] * rows.weight[j];
        for (std::size_t x0 = 0; x0 < input_width; x0 += chunk) {
          const std::size_t count = std::min(chunk, input_width - x0);
          input_.read_row(texels, count, x0, rows.index[j], slices.index[k]);
          for (std::size_t i = 0; i < count; ++i) line[x0 + i] += texels[i] * weight;
        }
      }
    }
  }
  if (x_.identity()) return;
  for (std::size_t x = 0; x < width_; ++x) {
    float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint32_t k = x_.first(x); k < x_.first(x + 1); ++k) sum += scratch[x_.index(k)] * x_.weight(k);
    target[x] = sum;
  }
}

}  // namespace morvalen::shaders
