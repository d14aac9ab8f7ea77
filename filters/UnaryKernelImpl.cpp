/*
 * Holds a UnaryKernel's weights and run state. recompute_kernel calls the row and column weight
 * functions for four channels and uploads each direction's weights twice: as a buffer of their own
 * for the two-pass route, and packed into one buffer with per-channel spans for the one-pass
 * route. It also records sizes, scales and active flags. fits_one_pass decides whether
 * convolve_in_one_pass can replace the split, convolve and merge sequence.
 */
#include "filters/UnaryKernelImpl.h"

#include <tuple>
#include <utility>
#include <vector>

#include "filters/ChannelsHolder.h"
#include "filters/ChannelsInput.h"
#include "filters/ChannelsOutput.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Convolve.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::convolve;
namespace one_pass_contract = shaders::abi::convolve_channels;

// Channel c's part of a transform as the one-pass function takes it, `enabled` as the split or
// merge would honour the channel's mask.
one_pass_contract::Transform transform_record(const ChannelsDesc::Transform& transform, int c, bool enabled,
                                              std::int32_t direction) {
  return {transform.factor[c], transform.gain[c], enabled ? transform.channel_mask[c] : 0u, direction,
          transform.type};
}

// Runs one convolution pass of channel c from plane `from` into plane `to`.
void run_pass(Function& function, const ChannelsHolder& planes, int c, const std::shared_ptr<MemoryHolder>& from,
              const std::shared_ptr<MemoryHolder>& to, const std::shared_ptr<MemoryHolder>& weights,
              std::uint32_t count, MVLN_EdgeMode edge_mode) {
  // Dispatches over the plane's own width and height, which can differ between channels when a
  // plane is scaled.
  function.execute([&](CommandEncoder& encoder) {
    encoder.set(from, contract::input);
    encoder.set(to, contract::output);
    encoder.set(static_cast<int>(planes.get_width(c)), contract::width);
    encoder.set(static_cast<int>(planes.get_height(c)), contract::height);
    encoder.set(weights, contract::weights);
    encoder.set(static_cast<int>(count), contract::count);
    encoder.set(static_cast<int>(edge_mode), contract::edge_mode);
    encoder.set(c, contract::channel);
    return CommandEncoder::Size{planes.get_width(c), planes.get_height(c), 1};
  });
}

}  // namespace

UnaryKernelImpl::UnaryKernelImpl(UnaryKernel& owner, const UnaryKernel::Options& initial,
                                 const ChannelsDesc::Transform& initial_transform, const std::string& path)
    : root(owner),
      options(initial),
      transform(initial_transform),
      library_path(path),
      horizontal(std::make_shared<Function>(owner.get_command_queue(), contract::horizontal_name,
                                            owner.get_wait_completed(), path)),
      vertical(std::make_shared<Function>(owner.get_command_queue(), contract::vertical_name,
                                          owner.get_wait_completed(), path)),
      one_pass(std::make_shared<Function>(owner.get_command_queue(), one_pass_contract::name,
                                          owner.get_wait_completed(), path)) {}

void UnaryKernelImpl::recompute_kernel() {
  // Without user data, every buffer, size and span keeps its previous value.
  if (!options.user_data.has_value()) return;
  std::vector<float> weights;
  std::vector<float> every_weight;
  // Spans are cleared, but a channel's buffers are only replaced for a direction whose weight
  // function is set.
  weight_spans = {};
  // Uploads the weights and appends them to every_weight; returns where they begin there.
  const auto upload = [&] {
    // amplify is applied before both copies are made, so the two agree. Example: weights (0.25,
    // 0.5, 0.25) with amplify 2 are uploaded as (0.5, 1, 0.5).
    for (float& w : weights) w *= options.amplify;
    // The offset is in floats. For example, after channel 0's row of 5 and column of 5, channel
    // 1's row begins at 10.
    const auto first = static_cast<std::int32_t>(every_weight.size());
    every_weight.insert(every_weight.end(), weights.begin(), weights.end());
    return std::pair{first, MemoryHolder::Make(root.get_command_queue(), weights.data(), weights.size() * sizeof(float),
                                               MemoryDesc::read_write)};
  };
  for (int c = 0; c < 4; ++c) {
    const auto i = static_cast<std::size_t>(c);
    one_pass_contract::Channel& span = weight_spans.channel[i];
    if (options.row) {
      weights.clear();
      const float scale = options.row(c, weights, options.user_data);
      row_sizes[i] = static_cast<std::uint32_t>(weights.size());
      // Only the row weights set active, which both the split and the intermediate planes receive.
      active[i] = !weights.empty();
      row_weights[i] = nullptr;
      // Empty weights leave no buffer, so convolve skips this pass and the span's first stays
      // cleared.
      if (!weights.empty()) std::tie(span.row_first, row_weights[i]) = upload();
      span.row_count = static_cast<std::int32_t>(weights.size());
      // The returned factor counts only when there are weights; an unfiltered channel keeps scale
      // 1.
      scales[i].x = weights.empty() ? 1.0f : scale;
    }
    if (options.column) {
      weights.clear();
      const float scale = options.column(c, weights, options.user_data);
      column_sizes[i] = static_cast<std::uint32_t>(weights.size());
      column_weights[i] = nullptr;
      if (!weights.empty()) std::tie(span.column_first, column_weights[i]) = upload();
      span.column_count = static_cast<std::int32_t>(weights.size());
      scales[i].y = weights.empty() ? 1.0f : scale;
    }
  }
  // Null when no channel has weights, which makes fits_one_pass refuse.
  all_weights = every_weight.empty() ? nullptr
                                     : MemoryHolder::Make(root.get_command_queue(), every_weight.data(),
                                                          every_weight.size() * sizeof(float), MemoryDesc::read_write);
}

void UnaryKernelImpl::reset_unary_ops() {
  if (!channels_input || !channels_input->get_channels()) return;
  intermediate = channels_input->get_channels()->get_desc().make(root.get_command_queue(), active);
}

void UnaryKernelImpl::set_source(const std::shared_ptr<TextureHolder>& texture) {
  if (!texture) return;
  channels_input = std::make_shared<ChannelsInput>(root.get_command_queue(), texture, transform, scales, active,
                                                   root.get_wait_completed(), library_path);
}

void UnaryKernelImpl::set_destination(const std::shared_ptr<TextureHolder>& texture) {
  if (!channels_input) return;
  ChannelsDesc::Transform reversed = transform;
  reversed.direction = reversed_direction(transform.direction);
  channels_output = std::make_shared<ChannelsOutput>(root.get_command_queue(), texture, channels_input->get_channels(),
                                                     reversed, root.get_wait_completed(), library_path);
}

void UnaryKernelImpl::convolve() {
  if (!channels_input || !channels_input->get_channels() || !intermediate) return;
  ChannelsHolder& input = *channels_input->get_channels();
  for (int c = 0; c < static_cast<int>(input.size()); ++c) {
    const auto i = static_cast<std::size_t>(c);
    const bool planes = input.at(c) && intermediate->at(c);
    if (row_weights[i]) {
      if (!planes) continue;
      // Runs from the split's plane into the intermediate. The vertical pass then writes back into
      // the split's plane, which the merge reads.
      run_pass(*horizontal, input, c, input.at(c), intermediate->at(c), row_weights[i], row_sizes[i],
               options.edge_mode);
    }
    if (column_weights[i] && planes) {
      run_pass(*vertical, input, c, intermediate->at(c), input.at(c), column_weights[i], column_sizes[i],
               options.edge_mode);
    }
  }
}

bool UnaryKernelImpl::fits_one_pass(const TextureHolder& source, const TextureHolder& destination) const {
  // The one-pass route needs both weight functions, user data and the packed buffer.
  if (!options.user_data || !options.row || !options.column || !all_weights) return false;
  if (source.get_width() != destination.get_width() ||
      source.get_height() != destination.get_height() || source.get_depth() != 1 || destination.get_depth() != 1) {
    return false;
  }
  bool filtered = false;
  for (std::size_t c = 0; c < 4; ++c) {
    // A channel filtered in one direction only leads to the split route. Example: row weights
    // without column weights on channel 2 return false.
    if (!row_weights[c] != !column_weights[c]) return false;
    if (!row_weights[c]) continue;
    // A scale other than 1 needs planes of another size, and only the split route makes those.
    if (scales[c].x != 1.0f || scales[c].y != 1.0f) return false;
    filtered = true;
  }
  // False when no channel is filtered, so the split route and its handling of unfiltered channels
  // are used instead.
  return filtered;
}

void UnaryKernelImpl::convolve_in_one_pass(const std::shared_ptr<TextureHolder>& source,
                                           const std::shared_ptr<TextureHolder>& destination) {
  // The spans come from recompute_kernel; split and merge records are added on every run because
  // the transform can change between runs.
  one_pass_contract::Channels channels = weight_spans;
  const std::int32_t back = reversed_direction(transform.direction);
  for (int c = 0; c < 4; ++c) {
    one_pass_contract::Channel& channel = channels.channel[static_cast<std::size_t>(c)];
    channel.split = transform_record(transform, c, transform.input_enabled, transform.direction);
    channel.merge = transform_record(transform, c, transform.output_enabled, back);
  }
  one_pass->execute([&](CommandEncoder& encoder) {
    encoder.set(source, one_pass_contract::source);
    encoder.set(destination, one_pass_contract::destination);
    encoder.set(all_weights, one_pass_contract::weights);
    // The records are passed as raw bytes, so this struct's layout has to match the function's.
    encoder.set(&channels, sizeof(channels), one_pass_contract::channels);
    encoder.set(static_cast<int>(options.edge_mode), one_pass_contract::edge_mode);
    return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
  });
}

}  // namespace morvalen
