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
// the first-level cache. Zero weights at both ends of a channel's taps are left out, as many at
// each end: the sums of finite values stay the same, and an infinite texel no longer turns the
// texels a weight of 0 reaches into NaN. When the filtered channels share their weights (or
// have the single weight 1 and no transforms: those come out as p + 0, which the sums give)
// and the two textures are of one float format, the four channels go down the strip together
// as float4 texels (each lane summed exactly as its own channel would be), the channels that
// are not filtered taking the source's bits.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/abi/filters/ConvolveChannels.h"
#include "shaders/filters/ChannelAccess.h"
#include "shaders/filters/ChannelTransform.h"
#include "shaders/filters/KeptChannels.h"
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
  // ranges of at least this many rows keep that share small.
  static constexpr std::size_t min_rows_per_task = 128;
  std::size_t rows_per_task() const { return balanced_rows_per_task(grid_.height, min_rows_per_task); }
  // Columns convolved at a time: a ring of a few dozen rows of them fits the first-level cache.
  static constexpr std::size_t columns_per_strip = 128;
  // Texels convolved at a time on the texel path: a ring of a few dozen rows of them fits the
  // second-level cache.
  static constexpr std::size_t texels_per_strip = 64;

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
                        without_zero_ends(taps(weights, bound.row_first, bound.row_count, "row")),
                        without_zero_ends(taps(weights, bound.column_first, bound.column_count, "column")),
                        transform_of(bound.split),
                        transform_of(bound.merge)};
      widest_row_ = std::max(widest_row_, filtered.row.size());
      widest_column_ = std::max(widest_column_, filtered.column.size());
      filtered_.push_back(filtered);
    }
    texels_together_ = texel_path(channels);
  }

  void operator()(RowRange rows) const {
    if (texels_together_) return convolve_texels(rows);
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
    for (const Filtered& channel : filtered_) taps.push_back(column_taps(channel.column, first_row, end_row));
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
          const auto [begin, count] = ring_rows_of(column, y - first_row, held.data(), ring, columns_per_strip,
                                                   column_sources.data(), [&](std::size_t source_row, float* out) {
                                                     convolve_along_row(channel, strip, source_row, padded,
                                                                        row_sources.data(), out);
                                                   });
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

  struct Strip {
    std::size_t x;
    std::size_t columns;
  };

  // The four channels as float4 texels down one strip of the range after another: the source
  // rows through the split into a ring of rows convolved along, each output row summed down
  // the ring, through the merge, and written with the unfiltered channels' source bits. When
  // the fourth channel is not filtered, the sums run over the first three values of each texel
  // only, packed three to a texel (each value summed as before), and the fourth takes the
  // source's bits as it would anyway.
  void convolve_texels(RowRange rows) const {
    const std::size_t width = destination_.width();
    const std::size_t first_row = rows.begin;
    const std::size_t end_row = std::min<std::size_t>({rows.end, grid_.height, destination_.height()});
    if (width == 0 || first_row >= end_row) return;
    const Together& together = *texels_together_;
    const std::size_t lanes = together.lanes;
    const std::size_t row_count = together.row.size();
    const std::size_t column_count = together.column.size();
    const std::size_t padded_texels = texels_per_strip + row_count;
    // Float4 texels: the padded row, the output line and the source texels; then the ring of
    // rows convolved along and, with three lanes, the packed padded row and output line.
    const std::size_t packed_floats = lanes == 4 ? 0 : lanes * (padded_texels + texels_per_strip);
    float4* padded = scratch_texels(padded_texels + 2 * texels_per_strip +
                                    (lanes * column_count * texels_per_strip + packed_floats + 3) / 4);
    float4* line = padded + padded_texels;
    float4* source_texels = line + texels_per_strip;
    float* ring = &source_texels[texels_per_strip].x;
    float* packed = ring + lanes * column_count * texels_per_strip;
    float* packed_line = packed + lanes * padded_texels;
    float* sums_line = lanes == 4 ? &line->x : packed_line;
    std::vector<std::int64_t> held(column_count, -1);
    std::vector<const float*> row_sources(row_count);
    std::vector<const float*> column_sources(column_count);
    for (std::size_t k = 0; k < row_count; ++k) row_sources[k] = lanes == 4 ? &padded[k].x : packed + lanes * k;
    const ColumnTaps column = column_taps(together.column, first_row, end_row);
    for (std::size_t x0 = 0; x0 < width; x0 += texels_per_strip) {
      const Strip strip{x0, std::min(texels_per_strip, width - x0)};
      std::fill(held.begin(), held.end(), -1);
      for (std::size_t y = first_row; y < end_row; ++y) {
        const auto [begin, count] =
            ring_rows_of(column, y - first_row, held.data(), ring, lanes * texels_per_strip, column_sources.data(),
                         [&](std::size_t source_row, float* out) {
                           convolve_texels_along_row(strip, source_row, padded, packed, row_sources.data(), out);
                         });
        weighted_sum(column_sources.data(), column.weights.data() + begin, count, sums_line, lanes * strip.columns);
        if (lanes == 3) unpack_three(packed_line, line, strip.columns);
        together.merge.apply(&line->x, strip.columns);
        if (together.any_unit) put_unit_lanes(strip, y, line, source_texels);
        if (together.kept.any()) {
          together.kept.write(destination_.format(), destination_.texel(strip.x, y), source_.texel(strip.x, y), line,
                              strip.columns);
        } else {
          destination_.write_row(line, strip.columns, strip.x, y);
        }
      }
    }
  }

  // Source row y through the split, convolved along the row over the strip's texels into `out`
  // (as many values a texel as the texel path sums; with three, through the packed row).
  void convolve_texels_along_row(const Strip& strip, std::size_t y, float4* padded, float* packed,
                                 const float* const* sources, float* out) const {
    const Together& together = *texels_together_;
    const auto width = static_cast<std::int64_t>(destination_.width());
    const std::size_t count = together.row.size();
    const std::int64_t first = static_cast<std::int64_t>(strip.x) - static_cast<std::int64_t>(count / 2);
    const std::size_t length = strip.columns + count - 1;
    const std::int64_t inside_begin = std::max<std::int64_t>(first, 0);
    const std::int64_t inside_end = std::min(first + static_cast<std::int64_t>(length), width);
    const auto inside_count = static_cast<std::size_t>(inside_end - inside_begin);
    source_.read_row(padded + (inside_begin - first), inside_count, static_cast<std::size_t>(inside_begin), y);
    together.split.apply(&padded[inside_begin - first].x, inside_count);
    const auto fill = [&](std::int64_t j) {
      const std::int64_t column = edge_index(first + j, width, edge_mode_);
      if (column == outside) {
        padded[j] = float4{0.0f, 0.0f, 0.0f, 0.0f};
      } else if (column >= inside_begin && column < inside_end) {
        padded[j] = padded[column - first];
      } else {
        source_.read_row(padded + j, 1, static_cast<std::size_t>(column), y);
        together.split.apply(&padded[j].x, 1);
      }
    };
    const auto end = static_cast<std::int64_t>(length);
    std::int64_t j = 0;
    for (; j < end && first + j < 0; ++j) fill(j);
    for (j = std::max(j, width - first); j < end; ++j) fill(j);
    if (together.lanes == 3) pack_three(padded, packed, length);
    weighted_sum(sources, together.row.data(), count, out, together.lanes * strip.columns);
  }

  // The first three values of each of `count` texels, one after another.
  static void pack_three(const float4* texels, float* packed, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      packed[3 * i] = texels[i].x;
      packed[3 * i + 1] = texels[i].y;
      packed[3 * i + 2] = texels[i].z;
    }
  }

  // The reverse, the fourth values 0 (the source's bits replace them).
  static void unpack_three(const float* packed, float4* texels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) texels[i] = float4{packed[3 * i], packed[3 * i + 1], packed[3 * i + 2], 0.0f};
  }

  // Into the unit lanes of the row's strip: the source's value + 0, as a sum of the one product
  // 1 · p from +0 gives it (−0 becomes +0).
  void put_unit_lanes(const Strip& strip, std::size_t y, float4* line, float4* source_texels) const {
    const __m256 lanes = texels_together_->unit_lanes;
    const __m256 zero = _mm256_setzero_ps();
    source_.read_row(source_texels, strip.columns, strip.x, y);
    float* values = &line->x;
    const float* source = &source_texels->x;
    std::size_t i = 0;
    for (; i + 8 <= 4 * strip.columns; i += 8) {
      const __m256 unit = _mm256_add_ps(_mm256_loadu_ps(source + i), zero);
      _mm256_storeu_ps(values + i, _mm256_blendv_ps(_mm256_loadu_ps(values + i), unit, lanes));
    }
    if (i < 4 * strip.columns) {
      const __m128 unit = _mm_add_ps(_mm_loadu_ps(source + i), _mm_setzero_ps());
      _mm_storeu_ps(values + i, _mm_blendv_ps(_mm_loadu_ps(values + i), unit, _mm256_castps256_ps128(lanes)));
    }
  }

  // What the texel path needs: the shared weights, the four channels' transforms (the unfiltered
  // ones leave values as they are) and the unfiltered channels, whose source bits are written.
  struct Together {
    std::span<const float> row;
    std::span<const float> column;
    TexelTransform split;
    TexelTransform merge;
    KeptChannels kept;
    bool any_unit;
    __m256 unit_lanes;  // the lanes of channels with the single weight 1, not the shared weights
    std::size_t lanes;  // values summed a texel: 3 when the fourth channel is not filtered, else 4
  };

  // A channel whose row and column weights are the single weight 1 and whose split and merge
  // leave values as they are: each value comes out as p + 0.
  static bool unit(const Filtered& channel, const contract::Channels& channels) {
    const contract::Channel& bound = channels.channel[static_cast<std::size_t>(channel.c)];
    return channel.row.size() == 1 && channel.row[0] == 1.0f && channel.column.size() == 1 &&
           channel.column[0] == 1.0f && transform_of(bound.split).identity() && transform_of(bound.merge).identity();
  }

  // The texel path when every filtered channel has the same weights and the two textures share
  // a float format, else nothing.
  std::optional<Together> texel_path(const contract::Channels& channels) const {
    const PixelFormat format = source_.format();
    if (filtered_.empty() || destination_.format() != format ||
        (format != PixelFormat::rgba16_float && format != PixelFormat::rgba32_float)) {
      return std::nullopt;
    }
    // The shared weights: those of the first channel that is not a unit one, if any.
    const auto shared = std::ranges::find_if(filtered_, [&](const Filtered& f) { return !unit(f, channels); });
    const Filtered& first = shared == filtered_.end() ? filtered_.front() : *shared;
    for (const Filtered& channel : filtered_) {
      if (!std::ranges::equal(channel.row, first.row) || !std::ranges::equal(channel.column, first.column)) {
        if (!unit(channel, channels)) return std::nullopt;
      }
    }
    const ChannelTransform unchanged(0, 0.0f, 1.0f, false, 0);
    std::array<ChannelTransform, 4> split{unchanged, unchanged, unchanged, unchanged};
    std::array<ChannelTransform, 4> merge = split;
    std::array<bool, 4> kept{true, true, true, true};
    alignas(32) float units[8] = {};
    bool any_unit = false;
    for (const Filtered& channel : filtered_) {
      const auto c = static_cast<std::size_t>(channel.c);
      split[c] = transform_of(channels.channel[c].split);
      merge[c] = transform_of(channels.channel[c].merge);
      kept[c] = false;
      if (&channel != &first && unit(channel, channels) && !std::ranges::equal(channel.row, first.row)) {
        units[c] = units[c + 4] = -0.0f;  // the sign bit selects the lane in blendv
        any_unit = true;
      }
    }
    return Together{first.row,          first.column, TexelTransform(split), TexelTransform(merge), KeptChannels(kept),
                    any_unit,           _mm256_load_ps(units), kept[3] ? std::size_t{3} : std::size_t{4}};
  }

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

  // The taps less as many zero weights at both ends as each end has: the centre stays where it
  // was, and a product with weight 0 adds nothing to a sum that starts from +0.
  static std::span<const float> without_zero_ends(std::span<const float> taps) {
    std::size_t zeros = 0;
    while (2 * zeros + 1 < taps.size() && taps[zeros] == 0.0f && taps[taps.size() - 1 - zeros] == 0.0f) ++zeros;
    return taps.subspan(zeros, taps.size() - 2 * zeros);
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

  // The taps of output row i of the range (i = y − first_row), as [begin, begin + count) into
  // `column`, with each tap's ring slot in `sources`: a slot of `slot_size` floats in `ring` that
  // does not hold the tap's source row yet gets it through convolve_into(source row, slot), and
  // `held` records which source row each slot holds.
  struct TapRange {
    std::size_t begin, count;
  };
  template <typename ConvolveInto>
  static TapRange ring_rows_of(const ColumnTaps& column, std::size_t i, std::int64_t* held, float* ring,
                               std::size_t slot_size, const float** sources, const ConvolveInto& convolve_into) {
    const std::size_t begin = column.first[i];
    const std::size_t count = column.first[i + 1] - begin;
    for (std::size_t t = 0; t < count; ++t) {
      const std::int64_t source_row = column.source_rows[begin + t];
      const std::size_t slot = column.slots[begin + t];
      float* convolved = ring + slot * slot_size;
      if (held[slot] != source_row) {
        convolve_into(static_cast<std::size_t>(source_row), convolved);
        held[slot] = source_row;
      }
      sources[t] = convolved;
    }
    return {begin, count};
  }

  ColumnTaps column_taps(std::span<const float> weights, std::size_t first_row, std::size_t end_row) const {
    const std::size_t slots = weights.size();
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
        taps.weights.push_back(weights[k]);
      }
      taps.first.push_back(taps.source_rows.size());
    }
    return taps;
  }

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
  std::optional<Together> texels_together_;
};

}  // namespace

constinit const FunctionEntry kernel_convolve_channels = function_entry<ConvolveChannels>(contract::name);

}  // namespace morvalen::shaders
