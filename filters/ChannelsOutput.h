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

// Merges the planes of a holder into the destination texture through the transform: planes of
// one size into a float texture of the image's format in one write of it
// ("channel_planes_to_image"), others with one dispatch per channel that has a plane
// ("one_channel_to_image"); the destination's other
// channels keep their values. A plane smaller than the destination is stretched over it. The
// kernel has no source; without a holder or a destination it does nothing.
class ChannelsOutput : public Kernel {
public:
  ChannelsOutput(const void* command_queue, const std::shared_ptr<TextureHolder>& destination,
                 const std::shared_ptr<ChannelsHolder>& channels, const ChannelsDesc::Transform& transform,
                 bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~ChannelsOutput() override;

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  // Ignores its argument: the kernel has no source.
  void set_source(const std::shared_ptr<TextureHolder>& source) override;
  void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
  virtual void set_transform(const ChannelsDesc::Transform& transform);
  virtual void set_channels(const std::shared_ptr<ChannelsHolder>& channels);
  // The texture (of the destination's size) whose other channels the first channel written goes
  // with; the destination itself when null. With another texture the first pass writes every
  // texel of the destination, so nothing needs to be copied into it before.
  void set_first_image(const std::shared_ptr<TextureHolder>& image);
  virtual const ChannelsDesc::Transform& get_transform() const;

  const std::shared_ptr<ChannelsHolder>& get_channels() const;

private:
  std::shared_ptr<impl::ChannelsOutputImpl> impl_;
};

}  // namespace morvalen
