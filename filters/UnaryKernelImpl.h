#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "filters/ChannelsDesc.h"
#include "filters/UnaryKernel.h"
#include "shaders/abi/filters/ConvolveChannels.h"

namespace morvalen {

class ChannelsHolder;
class ChannelsInput;
class ChannelsOutput;
class Function;
class MemoryHolder;

// The state of a UnaryKernel: its weights per channel and the channel kernels of a run.
class UnaryKernelImpl {
public:
  UnaryKernelImpl(UnaryKernel& root, const UnaryKernel::Options& options, const ChannelsDesc::Transform& transform,
                  const std::string& library_path);

  // Computes and uploads the weights of every channel; nothing without user data.
  void recompute_kernel();
  // The intermediate planes: the same sizes as the split's.
  void reset_unary_ops();
  // A new split of the texture; an empty texture changes nothing.
  void set_source(const std::shared_ptr<TextureHolder>& texture);
  // A new merge into the texture over the split's planes, with the direction reversed.
  void set_destination(const std::shared_ptr<TextureHolder>& texture);
  // The horizontal and vertical passes of every channel that has weights and planes.
  void convolve();
  // Whether every filtered channel has both passes on planes of the texture's size, so that
  // the split, the passes and the merge run as one function from `source` into `destination`
  // (a texture of the same size; the same one through a work texture).
  bool fits_one_pass(const TextureHolder& source, const TextureHolder& destination) const;
  // That function: the result of the split, the passes, the copy of the unfiltered channels and
  // the merge.
  void convolve_in_one_pass(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination);

  UnaryKernel& root;
  UnaryKernel::Options options;
  ChannelsDesc::Transform transform;
  std::array<std::shared_ptr<MemoryHolder>, 4> row_weights;
  std::array<std::uint32_t, 4> row_sizes{};
  std::array<std::uint32_t, 4> column_sizes{};
  std::array<std::shared_ptr<MemoryHolder>, 4> column_weights;
  std::shared_ptr<ChannelsInput> channels_input;
  std::shared_ptr<ChannelsOutput> channels_output;
  std::shared_ptr<ChannelsHolder> intermediate;
  ChannelsDesc::Scales scales{};
  ChannelsDesc::Active active{};
  std::string library_path;
  std::shared_ptr<Function> horizontal;
  std::shared_ptr<Function> vertical;
  std::shared_ptr<Function> one_pass;
  // Every channel's row and column weights one after another, and where each channel's lie.
  std::shared_ptr<MemoryHolder> all_weights;
  shaders::abi::convolve_channels::Channels weight_spans{};
};

}  // namespace morvalen
