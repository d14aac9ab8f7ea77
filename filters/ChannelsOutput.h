#pragma once

#include <memory>
#include <string>

#include "filters/ChannelsDesc.h"
#include "gpu/Kernel.h"

namespace morvalen {

class ChannelsHolder;

namespace impl {
struct ChannelsOutputImpl;
}

// Merges the planes of a holder into the destination texture ("one_channel_to_image", one
// dispatch per channel that has a plane), through the transform; the destination's other
// channels keep their values. A plane smaller than the destination is stretched over it. The
// kernel has no source; without a holder or a destination it does nothing.
class ChannelsOutput : public Kernel {
public:
  ChannelsOutput(void const* command_queue, std::shared_ptr<TextureHolder> const& destination,
                 std::shared_ptr<ChannelsHolder> const& channels, ChannelsDesc::Transform const& transform,
                 bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, std::string const& library_path = "");
  ~ChannelsOutput() override;

  void process() override;
  void process(std::shared_ptr<TextureHolder> const& source, std::shared_ptr<TextureHolder> const& destination) override;
  // Ignores its argument: the kernel has no source.
  void set_source(std::shared_ptr<TextureHolder> const& source) override;
  void set_destination(std::shared_ptr<TextureHolder> const& destination) override;
  virtual void set_transform(ChannelsDesc::Transform const& transform);
  virtual void set_channels(std::shared_ptr<ChannelsHolder> const& channels);
  virtual ChannelsDesc::Transform const& get_transform() const;

  std::shared_ptr<ChannelsHolder> const& get_channels() const;

private:
  std::shared_ptr<impl::ChannelsOutputImpl> impl_;
};

}  // namespace morvalen
