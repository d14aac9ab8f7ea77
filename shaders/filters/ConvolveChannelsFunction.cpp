// "kernel_convolve_channels": for each channel c with weights, r the row weights and w the column
// weights (counts n_r and n_w), S and M its split and merge transforms,
//   p(x, y)           = S(source(x, y).c)
//   h(x, y)           = Σ_k r[k] · p(x + k − n_r / 2, y)
//   destination(x, y).c = M(Σ_k w[k] · h(x, y + k − n_w / 2))
// reading beyond the border as the edge mode says (a number outside the set reads as clamp;
// along the columns a tap that reads 0 is left out); every other channel keeps the source's
// value. The sums run in tap order from +0 with fused multiply-adds, as the plane functions
// ("image_to_one_channel", "kernel_convolve_horizontal", "kernel_convolve_vertical",
// "one_channel_to_image") give them one after another. A row range goes down strips of columns
// one channel at a time, keeping the rows it has convolved along in a ring of n_w rows, so that
// each row of the range and its border is convolved along once per strip, and the ring stays in
// the first-level cache.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/filters/ChannelAccess.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/PaddedRow.h"
#include "shaders/runtime/ComputeFunction.h"
#include "shaders/runtime/EdgeIndex.h"
#include "shaders/runtime/Registry.h"
#include "shaders/runtime/RowCopy.h"
#include "shaders/runtime/Scratch.h"
#include "shaders/runtime/WeightedSum.h"

namespace morvalen::shaders {

namespace {

namespace contract = abi::convolve_channels;

class ConvolveChannels {
public:
  static constexpr const auto& arguments = contract::arguments;
  // A range convolves the rows of its border along the row once more than its neighbour does:
  // ranges of this many rows keep that share small.
  static constexpr std::size_t min_rows_per_task = 64;
  // Columns convolved at a time: a ring of a few dozen rows of them fits the first-level cache.
  static constexpr std::size_t columns_per_strip = 128;

  ConvolveChannels(const Arguments& args, const Grid& grid)
      : source_(args.texture(contract::source)),
        destination_(args.output(contract::destination)),
        copy_(source_, destination_, destination_.width()),
        edge_mode_(abi::edge_mode_of(args.value<std::int32_t>(contract::edge_mode))),
        grid_(grid) {
    if (source_.width() != destination_.width() || source_.height() != destination_.height() ||
        source_.depth() != 1 || destination_.depth() != 1) {
      throw std::runtime_error("the source and destination must be single images of the same size");
    }
    if (source_.data() == destination_.data()) {
      throw std::runtime_error("the source and destination must be different textures");
    }
    const std::span<const float> weights = args.buffer<float>(contract::weights);
    const auto channels = args.value<contract::Channels>(contract::channels);
    for (int c = 0; c < 4; ++c) {
      const contract::Channel& bound = channels.channel[c];
      if (bound.row_count == 0 && bound.column_count == 0) continue;
      Filtered filtered{c,
                        taps(weights, bound.row_first, bound.row_count, "row"),
                        taps(weights, bound.column_first, bound.column_count, "column"),
                        transform_of(bound.split),
                        transform_of(bound.merge)};
      widest_row_ = std::max(widest_row_, filtered.row.size());
      widest_column_ = std::max(widest_column_, filtered.column.size());
      filtered_.push_back(filtered);
    }
  }

  void operator()(RowRange rows) const {
    const std::size_t width = destination_.width();
    const std::size_t height = destination_.height();
    // Rows of slice 0 only: the textures are single images.
    const std::size_t first_row = rows.begin;
    const std::size_t end_row = std::min({rows.end, grid_.height, height});
    if (width == 0 || first_row >= end_row) return;
    // The padded stretch, the merged stretch and the ring, in the thread's scratch.
    const std::size_t padded_size = (columns_per_strip + widest_row_ + 2) / 4 * 4;
    float* padded = reinterpret_cast<float*>(
        scratch_texels((padded_size + columns_per_strip + widest_column_ * columns_per_strip + 3) / 4));
    float* line = padded + padded_size;
    float* ring = line + columns_per_strip;
    std::vector<std::int64_t> held(widest_column_);  // the source row each ring slot holds
    std::vector<const float*> row_sources(widest_row_);
    std::vector<const float*> column_sources(widest_column_);
    for (std::size_t k = 0; k < widest_row_; ++k) row_sources[k] = padded + k;
    // Each channel's taps down the columns for every row of the range, the same in every strip.
    std::vector<ColumnTaps> taps;
    taps.reserve(filtered_.size());
    for (const Filtered& channel : filtered_) taps.push_back(column_taps(channel, first_row, end_row));
    // Strip by strip and channel by channel, so that the ring of convolved rows stays in the
    // first-level cache while the rows go down.
    for (std::size_t x0 = 0; x0 < width; x0 += columns_per_strip) {
      const Strip strip{x0, std::min(columns_per_strip, width - x0)};
      for (std::size_t y = first_row; y < end_row; ++y) copy_strip(strip, y);
      for (std::size_t f = 0; f < filtered_.size(); ++f) {
        const Filtered& channel = filtered_[f];
        const ColumnTaps& column = taps[f];
        std::fill_n(held.begin(), channel.column.size(), -1);
        for (std::size_t y = first_row; y < end_row; ++y) {
          const std::size_t begin = column.first[y - first_row];
          const std::size_t count = column.first[y - first_row + 1] - begin;
          for (std::size_t t = 0; t < count; ++t) {
            const std::int64_t source_row = column.source_rows[begin + t];
            const std::size_t slot = column.slots[begin + t];
            float* convolved = ring + slot * columns_per_strip;
            if (held[slot] != source_row) {
              convolve_along_row(channel, strip, static_cast<std::size_t>(source_row), padded, row_sources.data(),
                                 convolved);
              held[slot] = source_row;
            }
            column_sources[t] = convolved;
          }
          weighted_sum(column_sources.data(), column.weights.data() + begin, count, line, strip.columns);
          channel.merge.apply(line, strip.columns);
          write_channel(destination_, destination_, channel.c, strip.x, y, 0, line, strip.columns);
        }
      }
    }
  }

private:
  struct Filtered {
    int c;
    std::span<const float> row;
    std::span<const float> column;
    ChannelTransform split;
    ChannelTransform merge;
  };

  static std::span<const float> taps(std::span<const float> weights, std::int32_t first, std::int32_t count,
                                     const char* what) {
    if (first < 0 || count < 1 || static_cast<std::size_t>(first) > weights.size() ||
        static_cast<std::size_t>(count) > weights.size() - static_cast<std::size_t>(first)) {
      throw std::runtime_error(std::string(what) + " weights " + std::to_string(first) + " + " +
                               std::to_string(count) + " do not fit a buffer of " + std::to_string(weights.size()) +
                               " weights");
    }
    return weights.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  }

  static ChannelTransform transform_of(const contract::Transform& t) {
    return ChannelTransform(t.type, t.factor, t.gain, t.enabled != 0, t.direction);
  }

  // The taps down the columns of rows [first_row, end_row): for row y, entries first[y − first_row]
  // up to first[y − first_row + 1], each a source row read (one that reads 0 is left out), the
  // ring slot that holds it and its weight.
  struct ColumnTaps {
    std::vector<std::size_t> first;
    std::vector<std::int64_t> source_rows;
    std::vector<std::size_t> slots;
    std::vector<float> weights;
  };

  ColumnTaps column_taps(const Filtered& channel, std::size_t first_row, std::size_t end_row) const {
    const std::size_t slots = channel.column.size();
    const auto left = static_cast<std::int64_t>(slots / 2);
    const auto height = static_cast<std::int64_t>(destination_.height());
    ColumnTaps taps;
    taps.first.push_back(0);
    for (std::size_t y = first_row; y < end_row; ++y) {
      for (std::size_t k = 0; k < slots; ++k) {
        const std::int64_t source_row = edge_index(static_cast<std::int64_t>(y + k) - left, height, edge_mode_);
        if (source_row == outside) continue;
        // The rows one output row reads lie within n_w rows of each other: no two share a slot.
        taps.source_rows.push_back(source_row);
        taps.slots.push_back(static_cast<std::size_t>(source_row) % slots);
        taps.weights.push_back(channel.column[k]);
      }
      taps.first.push_back(taps.source_rows.size());
    }
    return taps;
  }

  struct Strip {
    std::size_t x;
    std::size_t columns;
  };

  // Row y of the strip from the source into the destination: the bytes when the formats agree,
  // else through float4.
  void copy_strip(const Strip& strip, std::size_t y) const {
    if (source_.format() == destination_.format()) {
      std::memcpy(destination_.texel(strip.x, y), source_.texel(strip.x, y),
                  strip.columns * destination_.bytes_per_texel());
      return;
    }
    alignas(32) float4 texels[columns_per_strip];
    source_.read_row(texels, strip.columns, strip.x, y);
    destination_.write_row(texels, strip.columns, strip.x, y);
  }

  // Source row y of the channel through its split transform, convolved along the row over the
  // strip's columns into `out`.
  void convolve_along_row(const Filtered& channel, const Strip& strip, std::size_t y, float* padded,
                          const float* const* sources, float* out) const {
    const auto width = static_cast<std::int64_t>(destination_.width());
    const std::size_t count = channel.row.size();
    // padded[j] is column first + j; the columns inside the row are read and transformed at once.
    const std::int64_t first = static_cast<std::int64_t>(strip.x) - static_cast<std::int64_t>(count / 2);
    const std::size_t length = strip.columns + count - 1;
    const std::int64_t inside_begin = std::max<std::int64_t>(first, 0);
    const std::int64_t inside_end = std::min(first + static_cast<std::int64_t>(length), width);
    float* inside = padded + (inside_begin - first);
    const auto inside_count = static_cast<std::size_t>(inside_end - inside_begin);
    read_channel(source_, channel.c, static_cast<std::size_t>(inside_begin), y, 0, inside, inside_count);
    channel.split.apply(inside, inside_count);
    fill_border_reads(padded, first, length, width, edge_mode_, [&](std::int64_t column) {
      if (column >= inside_begin && column < inside_end) return padded[column - first];
      float value = 0.0f;
      read_channel(source_, channel.c, static_cast<std::size_t>(column), y, 0, &value, 1);
      channel.split.apply(&value, 1);
      return value;
    });
    weighted_sum(sources, channel.row.data(), count, out, strip.columns);
  }

  Texture source_;
  Texture destination_;
  RowCopy copy_;
  abi::MVLN_EdgeMode edge_mode_;
  Grid grid_;
  std::vector<Filtered> filtered_;
  std::size_t widest_row_ = 1;
  std::size_t widest_column_ = 1;
};

}  // namespace

constinit const FunctionEntry kernel_convolve_channels = function_entry<ConvolveChannels>(contract::name);

}  // namespace morvalen::shaders
