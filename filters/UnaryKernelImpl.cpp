#include "filters/UnaryKernelImpl.h"

#include <vector>

#include "filters/ChannelsHolder.h"
#include "filters/ChannelsInput.h"
#include "filters/ChannelsOutput.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "shaders/abi/filters/Convolve.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::convolve;

// Runs one convolution pass of channel c from plane `from` into plane `to`.
void run_pass(Function& function, const ChannelsHolder& planes, int c, const std::shared_ptr<MemoryHolder>& from,
              const std::shared_ptr<MemoryHolder>& to, const std::shared_ptr<MemoryHolder>& weights,
              std::uint32_t count, MVLN_EdgeMode edge_mode) {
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
                                          owner.get_wait_completed(), path)) {}

void UnaryKernelImpl::recompute_kernel() {
  if (!options.user_data.has_value()) return;
  std::vector<float> weights;
  const auto upload = [&] {
    for (float& w : weights) w *= options.amplify;
    return MemoryHolder::Make(root.get_command_queue(), weights.data(), weights.size() * sizeof(float),
                              MemoryDesc::read_write);
  };
  for (int c = 0; c < 4; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (options.row) {
      weights.clear();
      const float scale = options.row(c, weights, options.user_data);
      row_sizes[i] = static_cast<std::uint32_t>(weights.size());
      active[i] = !weights.empty();
      row_weights[i] = weights.empty() ? nullptr : upload();
      scales[i].x = weights.empty() ? 1.0f : scale;
    }
    if (options.column) {
      weights.clear();
      const float scale = options.column(c, weights, options.user_data);
      column_sizes[i] = static_cast<std::uint32_t>(weights.size());
      column_weights[i] = weights.empty() ? nullptr : upload();
      scales[i].y = weights.empty() ? 1.0f : scale;
    }
  }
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
      run_pass(*horizontal, input, c, input.at(c), intermediate->at(c), row_weights[i], row_sizes[i],
               options.edge_mode);
    }
    if (column_weights[i] && planes) {
      run_pass(*vertical, input, c, intermediate->at(c), input.at(c), column_weights[i], column_sizes[i],
               options.edge_mode);
    }
  }
}

}  // namespace morvalen
