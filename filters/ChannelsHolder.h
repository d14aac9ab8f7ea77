#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "filters/ChannelsDesc.h"

namespace morvalen {

class MemoryHolder;

// Four single-channel planes of an image: GPU buffers of 32-bit floats, plane width × plane
// height each, row after row, in device-private memory. A channel that is not active, or whose
// plane would be empty, has no plane.
class ChannelsHolder : public std::enable_shared_from_this<ChannelsHolder> {
public:
  using Plane = std::shared_ptr<MemoryHolder>;

  // Channel c's plane size and scale. A channel outside 0–3 throws std::out_of_range ("array::at").
  virtual std::size_t get_width(int c) const = 0;
  virtual std::size_t get_height(int c) const = 0;
  virtual ChannelsDesc::Scale get_scale(int c) const = 0;
  // The description the holder was made from.
  virtual const ChannelsDesc& get_desc() const = 0;
  // Channel c's plane, empty when the channel has none.
  virtual Plane& at(int c) = 0;
  virtual const Plane& at(int c) const = 0;
  // 4.
  virtual std::size_t size() const = 0;
  virtual ~ChannelsHolder();

  static std::shared_ptr<ChannelsHolder> Make(const void* command_queue, const ChannelsDesc& desc,
                                              const ChannelsDesc::Active& active);
  // The same with every scale 1.0.
  static std::shared_ptr<ChannelsHolder> Make(const void* command_queue, std::size_t width, std::size_t height,
                                              const ChannelsDesc::Active& active);
};

}  // namespace morvalen
