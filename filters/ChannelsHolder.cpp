/*
 * Allocates a channel description's per-channel float planes. The constructor first gives each
 * channel its own description, with the plane width and height from plane_extent. It then
 * allocates a device-private buffer for each active channel whose plane has a non-zero byte size.
 * The accessors check the channel index and read those per-channel descriptions. The two base Make
 * overloads both build this implementation.
 */
#include "filters/ChannelsHolder.h"

#include <stdexcept>

#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace morvalen {

namespace impl {

// The shared state of a set of planes.
struct ChannelItem {
  std::uint64_t hash = 0;
  ChannelsDesc::Active active{};
  std::shared_ptr<std::array<std::shared_ptr<MemoryHolder>, 4>> planes;
};

// The planes on one command queue; the command serves to allocate them on the queue's device.
class ChannelsHolder : public morvalen::ChannelsHolder, public morvalen::Command {
public:
  ChannelsHolder(const void* command_queue, const ChannelsDesc& desc, const ChannelsDesc::Active& active)
      : morvalen::Command(command_queue, morvalen::Command::WAIT_UNTIL_COMPLETED),
        item_(std::make_shared<ChannelItem>()),
        desc_(desc),
        descs_(std::make_shared<std::array<ChannelsDesc, 4>>()) {
    item_->active = active;
    item_->planes = std::make_shared<std::array<std::shared_ptr<MemoryHolder>, 4>>();
    for (std::size_t c = 0; c < descs_->size(); ++c) {
      ChannelsDesc& plane = (*descs_)[c];
      // Each plane description starts as a copy of the whole one, so it keeps the full scale
      // array; only width and height change. A width of 1000 at scale 0.5 gives 500.
      plane = desc_;
      plane.width = plane_extent(desc_.width, desc_.scale[c].x);
      plane.height = plane_extent(desc_.height, desc_.scale[c].y);
    }
    item_->hash = desc_.get_hash();
    for (std::size_t c = 0; c < descs_->size(); ++c) {
      const std::size_t bytes = (*descs_)[c].width * (*descs_)[c].height * sizeof(float);
      // plane_extent returns 0 below one pixel, so such a plane gets no buffer, and neither does
      // an inactive channel.
      if (bytes == 0 || !active[c]) continue;
      (*item_->planes)[c] = MemoryHolder::Make(get_command_queue(), nullptr, bytes, MemoryDesc::device_private);
    }
  }

  std::size_t get_width(int c) const override { return plane_desc(c).width; }
  std::size_t get_height(int c) const override { return plane_desc(c).height; }
  // plane_desc(c).scale is the image's whole scale array, so channel c's own factor is picked out
  // by index again.
  ChannelsDesc::Scale get_scale(int c) const override { return plane_desc(c).scale[checked(c)]; }
  const ChannelsDesc& get_desc() const override { return desc_; }
  Plane& at(int c) override { return (*item_->planes)[checked(c)]; }
  const Plane& at(int c) const override { return (*item_->planes)[checked(c)]; }
  std::size_t size() const override { return item_->planes->size(); }

private:
  static std::size_t checked(int c) {
    // Every accessor passes through this bound, so a negative channel or one above 3 throws
    // instead of indexing past the four-element arrays.
    if (c < 0 || c > 3) throw std::out_of_range("array::at");
    return static_cast<std::size_t>(c);
  }
  const ChannelsDesc& plane_desc(int c) const { return (*descs_)[checked(c)]; }

  std::shared_ptr<ChannelItem> item_;
  ChannelsDesc desc_;
  std::shared_ptr<std::array<ChannelsDesc, 4>> descs_;
};

}  // namespace impl

ChannelsHolder::~ChannelsHolder() = default;

std::shared_ptr<ChannelsHolder> ChannelsHolder::Make(const void* command_queue, const ChannelsDesc& desc,
                                                     const ChannelsDesc::Active& active) {
  return std::make_shared<impl::ChannelsHolder>(command_queue, desc, active);
}

std::shared_ptr<ChannelsHolder> ChannelsHolder::Make(const void* command_queue, std::size_t width, std::size_t height,
                                                     const ChannelsDesc::Active& active) {
  // A default ChannelsDesc has every scale 1.0, so each plane is the size of the image.
  ChannelsDesc desc;
  desc.width = width;
  desc.height = height;
  return Make(command_queue, desc, active);
}

}  // namespace morvalen
